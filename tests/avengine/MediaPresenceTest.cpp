/*
 * Checks that decodeMedia turns the media element of a presence stanza into a MemberMedia only
 * when every attribute is well formed, and returns no value at all otherwise, and that whatever
 * encodeMedia builds decodes back to the value it came from. Each table row is parsed from XML
 * text into a stanza in its own libstrophe context and then decoded. Valid rows must equal their
 * expected value exactly. Invalid rows must give an empty optional, never a partly filled one.
 */
#include <gtest/gtest.h>

#include "transport/MediaPresence.h"

using avengine::xmpp::decodeMedia;
using avengine::xmpp::encodeMedia;
using avengine::xmpp::MemberMedia;

namespace {

// Initializes libstrophe before creating a context and frees that context on destruction, so every
// stanza parsed or built in a test has a context to belong to.
struct StropheContext {
    StropheContext() {
        xmpp_initialize();
        ctx = xmpp_ctx_new(nullptr, nullptr);
    }
    ~StropheContext() { xmpp_ctx_free(ctx); }
    xmpp_ctx_t* ctx = nullptr;
};

// One table row: name becomes the test's suffix through the naming lambda, so each name must be
// unique and usable in a test name; expected is read only when valid is true.
struct Payload {
    const char* name;
    const char* presence;
    bool valid;
    MemberMedia expected;
};

class MediaPayload : public ::testing::TestWithParam<Payload> {
protected:
    // As a member, the context outlives the stanzas local to the test body, which are destroyed
    // first.
    StropheContext strophe;
};

TEST_P(MediaPayload, DecodesWellFormedPayloadsAndRejectsTheRestWhole) {
    const Payload& row = GetParam();
    // The assertion that follows stops a row whose text produced no stanza, so bad fixture text is
    // never counted as a correctly rejected payload.
    avengine::xmpp::Stanza presence(xmpp_stanza_new_from_string(strophe.ctx, row.presence));
    ASSERT_TRUE(presence);
    const std::optional<MemberMedia> media = decodeMedia(presence.get());
    // An assertion rather than an expectation, so *media is never read from an empty optional when
    // the row's verdict is wrong.
    ASSERT_EQ(media.has_value(), row.valid);
    if (row.valid) {
        EXPECT_EQ(*media, row.expected);
    }
}

// Spliced into the rows by string literal concatenation; the ForeignNamespace row shows that the
// same attributes under another namespace count as no payload.
#define NS "urn:vantrel:avengine:media:0"

INSTANTIATE_TEST_SUITE_P(
    Payloads, MediaPayload,
    ::testing::Values(
        Payload{"AllOffNoStream",
                "<presence><media xmlns='" NS "' audio='0' camera='0' screen='0'/></presence>",
                true, MemberMedia{}},
        Payload{"CameraWithStream",
                "<presence><media xmlns='" NS
                "' audio='1' camera='1' screen='0' stream='ab_C-9'/></presence>",
                true, MemberMedia{true, true, false, "ab_C-9"}},
        Payload{"EmptyStreamIsNone",
                "<presence><media xmlns='" NS "' audio='0' camera='0' screen='1' stream=''/>"
                "</presence>",
                true, MemberMedia{false, false, true, ""}},
        Payload{"NoPayload", "<presence><status>here</status></presence>", false, {}},
        Payload{"ForeignNamespace",
                "<presence><media xmlns='urn:else' audio='1' camera='1' screen='1'/></presence>",
                false,
                {}},
        Payload{"FlagMissing",
                "<presence><media xmlns='" NS "' audio='1' camera='1'/></presence>",
                false,
                {}},
        Payload{"FlagNotABit",
                "<presence><media xmlns='" NS "' audio='1' camera='true' screen='0'/></presence>",
                false,
                {}},
        Payload{"StreamWithSlash",
                "<presence><media xmlns='" NS
                "' audio='1' camera='1' screen='0' stream='a/../b'/></presence>",
                false,
                {}},
        Payload{"StreamWithQuery",
                "<presence><media xmlns='" NS
                "' audio='1' camera='1' screen='0' stream='a?key=1'/></presence>",
                false,
                {}},
        Payload{"StreamWithSpace",
                "<presence><media xmlns='" NS
                "' audio='1' camera='1' screen='0' stream='a b'/></presence>",
                false,
                {}}),
    [](const ::testing::TestParamInfo<Payload>& info) { return info.param.name; });

// In the second value the aggregate order is audio, camera, screen, stream, as the
// CameraWithStream row shows, and it uses a 32 character stream name.
TEST(MediaPayloadEncoding, WhatIsSentDecodesToTheSame) {
    StropheContext strophe;
    for (const MemberMedia& media :
         {MemberMedia{}, MemberMedia{true, false, true, "0123456789abcdef0123456789abcdef"}}) {
        avengine::xmpp::Stanza presence(xmpp_presence_new(strophe.ctx));
        xmpp_stanza_add_child(presence.get(), encodeMedia(strophe.ctx, media).get());
        const std::optional<MemberMedia> decoded = decodeMedia(presence.get());
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, media);
    }
}

}  // namespace
