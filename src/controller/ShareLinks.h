#pragma once

#include <QString>
#include <string>

/// The share addresses of the running broadcast. Every value that goes into an address is
/// percent-encoded, so an id or a nickname can never change the address's structure.
struct ShareLinks {
    std::string webHost;        ///< the platform's web host, e.g. "www.example.org"
    std::string qqShareBase;    ///< base URL of the QQ share service, ending with "/"
    std::string weiboShareBase; ///< base URL of the Weibo share service, ending with "/"
    std::string liveId;
    std::string userId;

    /// "http://<host>/share-live.html?params=<liveId>,<userId>".
    QString liveLink() const;
    /// The QQ share page for the live link, titled "Vantrel直播".
    QString qqShareUrl() const;
    /// The Weibo share page for the live link with the teacher's `nickName` in its text.
    QString weiboShareUrl(const QString& nickName) const;
};
