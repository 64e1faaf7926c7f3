#include "webapi/CPostByCurl.h"

#include <algorithm>

namespace HttpRequestByCURL {

namespace {

constexpr std::size_t kChunkBytes = 1024;

std::string percentEncoded(CURL* easy, const std::string& text) {
    char* escaped = curl_easy_escape(easy, text.data(), static_cast<int>(text.size()));
    if (escaped == nullptr) {
        return std::string();
    }
    std::string result(escaped);
    curl_free(escaped);
    return result;
}

std::size_t readFromStream(char* buffer, std::size_t size, std::size_t count, void* stream) {
    return static_cast<ToolsInterface::IMemFileOperation*>(stream)->Read(buffer, size, count);
}

int seekInStream(void* stream, curl_off_t offset, int origin) {
    auto* content = static_cast<ToolsInterface::IMemFileOperation*>(stream);
    return content->Seek(static_cast<long>(offset), origin) == 0 ? CURL_SEEKFUNC_OK
                                                                 : CURL_SEEKFUNC_FAIL;
}

}  // namespace

int CPostByCurl::SetRequestOptions(CURL* easy, const std::vector<FormItem>&) {
    m_postFields.clear();
    const bool multipart =
        std::any_of(m_formItems.begin(), m_formItems.end(),
                    [](const auto& item) { return item.isFile || item.fileName[0] != '\0'; });
    if (multipart) {
        // One body cannot be both url-form and multipart, so every field becomes a part.
        for (const FormItem& item : m_formItems) {
            if (addPart(easy, item) != 0) {
                return 1;
            }
        }
        return curl_easy_setopt(easy, CURLOPT_MIMEPOST, multipartBody(easy)) == CURLE_OK ? 0 : 1;
    }
    for (const FormItem& item : m_formItems) {
        std::string value;
        if (item.content != nullptr) {
            char chunk[kChunkBytes];
            while (std::size_t got = item.content->Read(chunk, 1, sizeof chunk)) {
                value.append(chunk, got);
            }
        }
        if (!m_postFields.empty()) {
            m_postFields += '&';
        }
        m_postFields += percentEncoded(easy, item.name);
        m_postFields += '=';
        m_postFields += percentEncoded(easy, value);
    }
    // Even an empty form is sent as a POST (with an empty body) rather than falling back to GET.
    return curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, m_postFields.c_str()) == CURLE_OK ? 0 : 1;
}

int CPostByCurl::addPart(CURL* easy, const FormItem& item) {
    ToolsInterface::IMemFileOperation* content = item.content.get();
    if (content == nullptr) {
        return 1;
    }
    content->Seek(0, 2);
    const long length = content->Tell();
    content->Seek(0, 0);

    curl_mime* body = multipartBody(easy);
    curl_mimepart* part = body != nullptr ? curl_mime_addpart(body) : nullptr;
    if (part == nullptr) {
        return 1;
    }
    // The part reads its bytes from the item's stream while the transfer runs; the stream is
    // shared with the item, which this request keeps until it is destroyed.
    const bool described = curl_mime_name(part, item.name.c_str()) == CURLE_OK &&
                           curl_mime_data_cb(part, length, &readFromStream, &seekInStream, nullptr,
                                             content) == CURLE_OK &&
                           (item.fileName[0] == '\0' ||
                            curl_mime_type(part, "application/octet-stream") == CURLE_OK) &&
                           (!item.isFile || curl_mime_filename(part, item.fileName) == CURLE_OK);
    return described ? 0 : 1;
}

}  // namespace HttpRequestByCURL
