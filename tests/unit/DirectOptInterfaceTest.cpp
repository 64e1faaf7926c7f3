/*
 * Pins DirectOpt's Qt meta-object interface: the exact signatures and order of its own methods,
 * the return types of the invokables that QML reads, and how its item properties behave when
 * written and read back. The checks go only through staticMetaObject and QObject properties, so
 * they compare what the meta-object system exposes, not what the methods do.
 */
#include <gtest/gtest.h>
#include <QMetaMethod>
#include <QMetaProperty>
#include <vector>

#include "controller/DirectOpt.h"

namespace {

// QML and the session store bind to these by name and argument types, in this order.
const std::vector<const char*> kInterface = {
    "send()",
    "roomsData(QString)",
    "camera_list(QString,QString)",
    "player_list(QString)",
    "mic_list(QString,QString)",
    "user_talk_msg(QString)",
    "user_gift(QString)",
    "user_red_pack(QString)",
    "user_enter(QString)",
    "user_shut_msg(QString)",
    "user_living_member(QString)",
    "user_living_data(QString)",
    "set_login_info(QString,int)",
    "direct_isok()",
    "update_hint(QString)",
    "open_miced(bool)",
    "open_cameraed(bool)",
    "getQuestionMessageListSign(QString)",
    "getQuestionMessagesStatusSign(QString)",
    "logout()",
    "login_back_slot(int,QString)",
    "forceOffline_back_slot()",
    "join_group_slot(int,QString*)",
    "create_group_slot(int,ErrorInfo*)",
    "context_slot(int,QString*)",
    "enter_room_slot(int,QString*)",
    "push_vsback_slot(int,IMStreamRsp*)",
    "push_vstop_slot(int,QString*)",
    "open_mic_slot(int,AVDevice::DeviceOperation)",
    "open_camera_slot(int,AVDevice::DeviceOperation)",
    "talk_im_timer()",
    "hear_timer()",
    "mic_agc_timer()",
    "living_member()",
    "askMsg_im_timer()",
    "get_config()",
    "direct_login(QString,QString,bool,bool)",
    "get_rooms()",
    "set_room(QString)",
    "star_direct(int)",
    "end_direct()",
    "app_close()",
    "set_direct_data(int)",
    "set_camera(int)",
    "set_player(int)",
    "set_mic(int)",
    "set_open_mic(bool)",
    "set_open_camera(bool)",
    "send_talk_msg(QString)",
    "is_direct()",
    "test()",
    "direct_change_role(int,int)",
    "shut_or_out(int,QString,QString,QString,QString)",
    "system_notice()",
    "copyClipboard(QString)",
    "qqShare(QString,QString)",
    "weiboShare(QString)",
    "setRoomTitle(QString)",
    "getLegalStr(QString,int)",
    "set_appointment(QString,QString,QString)",
    "getQRcodeShare()",
    "getAppointmentInfo(QString)",
    "isAcceptUserEnterRoomMsg(bool)",
    "setUserQuessionStatus(QString,QString)",
    "restart()",
    "isNoChat(QString)",
    "isItself(QString)",
};

TEST(DirectOptInterface, MethodsAreDeclaredInTheFixedOrder) {
    const QMetaObject& meta = DirectOpt::staticMetaObject;
    std::vector<std::string> actual;
    // Starting at methodOffset skips the methods inherited from QObject, so the list holds only
    // those DirectOpt declares itself, as normalized signatures without parameter names.
    for (int index = meta.methodOffset(); index < meta.methodCount(); ++index) {
        actual.push_back(meta.method(index).methodSignature().toStdString());
    }
    // ASSERT stops the test on a count mismatch, so the loop below never indexes past the end of
    // actual.
    ASSERT_EQ(actual.size(), kInterface.size());
    for (std::size_t index = 0; index < kInterface.size(); ++index) {
        // Printing the index shows the first signature that moved or changed.
        EXPECT_EQ(actual[index], kInterface[index]) << "at " << index;
    }
}

TEST(DirectOptInterface, ResultTypesMatchWhatQmlReads) {
    const QMetaObject& meta = DirectOpt::staticMetaObject;
    const auto returnType = [&meta](const char* signature) {
        // typeName gives the registered name of the return type, which EXPECT_STREQ compares as a
        // C string.
        return QMetaType::typeName(meta.method(meta.indexOfMethod(signature)).returnType());
    };
    EXPECT_STREQ(returnType("direct_login(QString,QString,bool,bool)"), "int");
    EXPECT_STREQ(returnType("set_room(QString)"), "bool");
    EXPECT_STREQ(returnType("get_config()"), "QString");
    EXPECT_STREQ(returnType("getLegalStr(QString,int)"), "QString");
    EXPECT_STREQ(returnType("isItself(QString)"), "bool");
}

TEST(DirectOptInterface, VideoItemsAreWritableAndOnlyTheMainPictureReadsBack) {
    DirectOpt controller;
    PaintedItem item;
    // setProperty returns true only for a declared property that takes the value; a name without
    // one would become a dynamic property and return false.
    for (const char* name : {"m_paint", "m_preview_desk", "m_preview_camera"}) {
        ASSERT_TRUE(controller.setProperty(name, QVariant::fromValue(&item))) << name;
    }
    EXPECT_EQ(controller.property("m_paint").value<PaintedItem*>(), &item);
    // The two preview properties read back null even after the write, while m_paint returns the
    // item.
    EXPECT_EQ(controller.property("m_preview_desk").value<PaintedItem*>(), nullptr);
    EXPECT_EQ(controller.property("m_preview_camera").value<PaintedItem*>(), nullptr);
}

TEST(DirectOptInterface, WindowIsReadOnly) {
    DirectOpt controller;
    const QMetaObject& meta = DirectOpt::staticMetaObject;
    const QMetaProperty window = meta.property(meta.indexOfProperty("m_window"));
    ASSERT_TRUE(window.isValid());
    // m_window has no setter, and on a new controller it reads back null.
    EXPECT_FALSE(window.isWritable());
    EXPECT_EQ(controller.property("m_window").value<QQuickWindow*>(), nullptr);
}

}  // namespace
