#pragma once

#include <string>
#include <vector>

#include "webapi/CHttpRequestByCurl.h"

namespace HttpRequestByCURL {

/// A POST of form fields. Plain fields travel url-form encoded (each name and value
/// percent-encoded, so that "&", "=" or "+" in a value cannot split or forge fields); file and
/// named-stream fields travel as multipart parts read from their streams.
class CPostByCurl final : public CHttpRequestByCurl {
public:
    CPostByCurl() = default;
    /// Joins a running worker before the form goes: the worker reads it.
    ~CPostByCurl() override { Close(); }
    CPostByCurl(const CPostByCurl&) = delete;
    CPostByCurl& operator=(const CPostByCurl&) = delete;

    int GetRequestType() const override { return 1; }
    int SetRequestOptions(CURL* easy, const std::vector<FormItem>& items) override;

    /// Replaces the form by a copy of `items` (the copies share the items' streams).
    void SetFormItems(const std::vector<FormItem>& items) { m_formItems = items; }
    /// The url-form body built by the last run.
    const std::string& PostFields() const { return m_postFields; }

private:
    int addPart(CURL* easy, const FormItem& item);

    std::vector<FormItem> m_formItems;
    std::string m_postFields;
};

}  // namespace HttpRequestByCURL
