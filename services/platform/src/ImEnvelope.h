#pragma once

#include <imcore/IMMessage.h>
#include <json/json.h>

#include <string>

namespace platform {

/// Turns the envelope that the client posts with a chat or an event into the IM message that the
/// platform relays into the room's group. The envelope is a JSON array; each item becomes one
/// element, in order:
/// - {"MsgType": "IMCustomElem", "MsgContent": {"Data", "Desc", "Ext", "Sound"}}: a custom
///   element. "Data" that is a text is taken as it is; an object or array is written as styled
///   JSON text. Missing members are empty.
/// - {"MsgType": "IMTextElem", "MsgContent": {"Text"}}: a text element.
/// Items of any other kind are skipped.
///
/// Returns false, with `error` saying why, when the text is not such an array or yields no
/// element.
bool messageFromEnvelope(const std::string& envelope, imcore::IMMessage& message,
                         std::string& error);

/// The element text of a JSON value: a text as it is, anything else as styled JSON text (the form
/// the client's own messages have); null gives an empty text.
std::string elementText(const Json::Value& value);

}  // namespace platform
