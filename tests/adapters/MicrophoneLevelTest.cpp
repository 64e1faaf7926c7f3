/*
 * Tests MicrophoneLevel against the sound server named by PULSE_SERVER. It sets a source's volume
 * and reads it back through pactl, falls back to the default source for an empty id, and reports
 * both controls absent when the server cannot be reached.
 */
#include <QProcess>
#include <gtest/gtest.h>

#include "platform/MicrophoneLevel.h"

namespace {

// pactl reads the volume back from the server, independent of our own connection.
QString sourceVolume(const QString& source) {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("get-source-volume"), source});
    // After the five-second limit, or when pactl cannot start, the output is empty and the
    // caller's check fails.
    pactl.waitForFinished(5000);
    return QString::fromUtf8(pactl.readAllStandardOutput());
}

TEST(MicrophoneLevel, SetsTheVolumeOfTheNamedSource) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER")) << "run under scripts/with-pulseaudio";
    auto level = platform::MicrophoneLevel::forDevice("pulse:source:test_source");
    ASSERT_TRUE(level->hasVolume());
    EXPECT_FALSE(level->hasBoost()) << "a null source has no hardware boost stage";

    ASSERT_TRUE(level->setVolumeScalar(0.8f));
    // A scalar of 0.8 appears in pactl's output as 80%.
    EXPECT_TRUE(sourceVolume("test_source").contains("80%")) << sourceVolume("test_source").toStdString();
    // Setting the boost fails where hasBoost() is false.
    EXPECT_FALSE(level->setBoostDecibels(0.0f));
}

TEST(MicrophoneLevel, UnknownIdsFallBackToTheDefaultSource) {
    auto level = platform::MicrophoneLevel::forDevice("");
    EXPECT_TRUE(level->hasVolume());
}

TEST(MicrophoneLevel, WithoutASoundServerBothControlsAreAbsent) {
    const QByteArray server = qgetenv("PULSE_SERVER");
    // Only forDevice runs against the unreachable socket; the variable is restored at once, and
    // the checks below rely on the level built under it.
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    auto level = platform::MicrophoneLevel::forDevice("pulse:source:test_source");
    qputenv("PULSE_SERVER", server);

    EXPECT_FALSE(level->hasVolume());
    EXPECT_FALSE(level->hasBoost());
    EXPECT_FALSE(level->setVolumeScalar(0.8f));
    EXPECT_FALSE(level->setBoostDecibels(0.0f));
}

}  // namespace
