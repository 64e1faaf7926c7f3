/*
 * Tests ShareLinks, which builds the public live-page link from a host and two ids, and the QQ and
 * Weibo share-page URLs that carry that link. The ids and the teacher's name are encoded so that
 * no character in them can add or split query items.
 */
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "controller/ShareLinks.h"

namespace {

// The first value is the live page's host, the next two are the share services' bases, and the
// last two end up joined by a comma in the live link's params item.
const ShareLinks kLinks{"www.vantrel.example", "http://share.example/", "http://weibo.example/",
                        "L7", "1001"};

TEST(ShareLinks, LiveLinkNamesTheBroadcastAndTheTeacher) {
    EXPECT_EQ(kLinks.liveLink(), "http://www.vantrel.example/share-live.html?params=L7,1001");
}

TEST(ShareLinks, HostileIdsCannotChangeTheLinksStructure) {
    ShareLinks links = kLinks;
    // The "&" must stay inside the params value when encoded rather than start a new item.
    links.liveId = "7&evil=1";
    const QUrl url(links.liveLink());
    const QUrlQuery query(url);
    EXPECT_FALSE(query.hasQueryItem("evil"));
    EXPECT_EQ(query.queryItemValue("params", QUrl::FullyDecoded), "7&evil=1,1001");
}

TEST(ShareLinks, QqPageCarriesTheEncodedLinkAndTitle) {
    const QUrl url(kLinks.qqShareUrl());
    EXPECT_EQ(url.host(), "share.example");
    EXPECT_EQ(url.path(), "/widget/shareqq/index.html");
    const QUrlQuery query(url);
    // The link is carried encoded in the url item and decodes back to exactly liveLink().
    EXPECT_EQ(query.queryItemValue("url", QUrl::FullyDecoded), kLinks.liveLink());
    EXPECT_EQ(query.queryItemValue("title", QUrl::FullyDecoded), QString::fromUtf8("Vantrel直播"));
}

TEST(ShareLinks, WeiboTextNamesTheTeacherAndEndsWithTheLink) {
    // An "&" in the teacher's name must stay inside the title item.
    const QUrl url(kLinks.weiboShareUrl(QString::fromUtf8("王老师&co")));
    EXPECT_EQ(url.path(), "/share/share.php");
    const QString title = QUrlQuery(url).queryItemValue("title", QUrl::FullyDecoded);
    EXPECT_TRUE(title.startsWith(QString::fromUtf8("Vantrel直播每一秒")));
    EXPECT_TRUE(title.contains(QString::fromUtf8("王老师&co讲的很精彩!")));
    EXPECT_TRUE(title.endsWith(kLinks.liveLink()));
}

}  // namespace
