/*
 * Checks that showMessageBox hands its text and title to an installed recorder instead of showing
 * a dialog.
 */
#include <gtest/gtest.h>

#include "platform/MessageBox.h"

namespace {

TEST(MessageBox, RecorderReceivesTheTextInsteadOfADialog) {
    QString seenText;
    QString seenTitle;
    // The recorder takes the title first while showMessageBox takes the text first; the
    // expectations pin that order.
    platform::setMessageBoxRecorder([&](const QString& title, const QString& text) {
        seenTitle = title;
        seenText = text;
    });
    platform::showMessageBox(QStringLiteral("登录失败"), QStringLiteral("提示"));
    // The recorder captures locals by reference, so it is replaced before they go out of scope.
    platform::setMessageBoxRecorder({});
    EXPECT_EQ(seenText, QStringLiteral("登录失败"));
    EXPECT_EQ(seenTitle, QStringLiteral("提示"));
}

}  // namespace
