/*
 * Checks AudioLevelMeter and ToneGenerator directly, without a sound server. The meter is
 * restarted, fed 16-bit mono samples in fragments through add, and read through latest(). latest()
 * reports the peak and RMS in dBFS of the last completed 2400-sample window, together with the
 * count of windows so far; fallSilent and restart each change that report. The generator is
 * started with a frequency and a length, then mixed into buffers that already hold sound, fragment
 * by fragment, until it ends or is stopped.
 */
#include "AudioLevelMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ToneGenerator.h"

using avengine::AudioLevelMeter;
using avengine::AVAudioLevel;
using avengine::kAudioLevelFloorDbfs;
using avengine::ToneGenerator;

namespace {

constexpr size_t kWindow = AudioLevelMeter::kWindowSamples;
const double kPi = std::acos(-1.0);

struct LevelCase {
    const char* name;
    std::vector<int16_t> (*window)();
    float peakDbfs;
    float rmsDbfs;
};

std::vector<int16_t> silence() {
    return std::vector<int16_t>(kWindow, 0);
}

std::vector<int16_t> fullScaleSquare() {
    std::vector<int16_t> samples(kWindow);
    for (size_t i = 0; i < kWindow; ++i) {
        // Flips every 24 samples between the two extremes; magnitudes of 32768 and 32767 both come
        // to 0 dBFS within the tolerance.
        samples[i] = (i / 24) % 2 ? -32768 : 32767;
    }
    return samples;
}

/// 1 kHz at half of full scale: a whole number of periods in the window.
std::vector<int16_t> sineAtMinus6() {
    std::vector<int16_t> samples(kWindow);
    for (size_t i = 0; i < kWindow; ++i) {
        samples[i] =
            static_cast<int16_t>(std::lround(16384 * std::sin(2 * kPi * 1000 * i / 48000)));
    }
    return samples;
}

/// The quietest sound there is: one step up and down.
std::vector<int16_t> leastSignificantBit() {
    std::vector<int16_t> samples(kWindow);
    for (size_t i = 0; i < kWindow; ++i) {
        // A magnitude of 1 gives 20·log10(1/32768) ≈ -90.31 dBFS for peak and RMS alike.
        samples[i] = i % 2 ? -1 : 1;
    }
    return samples;
}

class AudioLevelMeterLevels : public ::testing::TestWithParam<LevelCase> {};

}  // namespace

TEST_P(AudioLevelMeterLevels, MeasuresOneWindow) {
    AudioLevelMeter meter;
    meter.restart();
    const std::vector<int16_t> window = GetParam().window();
    meter.add(window.data(), window.size());
    const AVAudioLevel level = meter.latest();
    EXPECT_EQ(level.windows, 1u);
    EXPECT_NEAR(level.peakDbfs, GetParam().peakDbfs, 0.02);
    EXPECT_NEAR(level.rmsDbfs, GetParam().rmsDbfs, 0.02);
}

// Digital silence is reported as kAudioLevelFloorDbfs, not as minus infinity.
INSTANTIATE_TEST_SUITE_P(
    Table, AudioLevelMeterLevels,
    ::testing::Values(LevelCase{"Silence", silence, kAudioLevelFloorDbfs, kAudioLevelFloorDbfs},
                      LevelCase{"FullScaleSquare", fullScaleSquare, 0.0f, 0.0f},
                      LevelCase{"SineAtMinus6", sineAtMinus6, -6.02f, -9.03f},
                      LevelCase{"LeastSignificantBit", leastSignificantBit, -90.31f, -90.31f}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return info.param.name; });

TEST(AudioLevelMeter, WindowsAreExactly2400SamplesAcrossFragments) {
    // 20 ms fragments as the capture delivers them: the first window ends halfway through the
    // third fragment, whose second half is loud and belongs to the second window.
    std::vector<int16_t> sound(2 * kWindow, 0);
    // Zeros fill the first window and 16384 the second, so any loud sample that leaked into the
    // first window would show in its peak.
    std::fill(sound.begin() + kWindow, sound.end(), 16384);
    AudioLevelMeter meter;
    meter.restart();
    EXPECT_EQ(meter.latest().windows, 0u);
    EXPECT_EQ(meter.latest().peakDbfs, kAudioLevelFloorDbfs);
    const size_t fragment = 960;
    // 960 samples are 20 ms; windows complete at 2400 and 4800 samples, that is after 2.5 and 5
    // fragments.
    meter.add(sound.data(), fragment);
    meter.add(sound.data() + fragment, fragment);
    EXPECT_EQ(meter.latest().windows, 0u);
    meter.add(sound.data() + 2 * fragment, fragment);
    EXPECT_EQ(meter.latest().windows, 1u);
    EXPECT_EQ(meter.latest().peakDbfs, kAudioLevelFloorDbfs);
    meter.add(sound.data() + 3 * fragment, fragment);
    // Stops one sample short at 4799 samples in all, so the second window is still incomplete.
    meter.add(sound.data() + 4 * fragment, fragment - 1);
    EXPECT_EQ(meter.latest().windows, 1u);
    meter.add(sound.data() + 5 * fragment - 1, 1);
    EXPECT_EQ(meter.latest().windows, 2u);
    // A constant 16384 has equal peak and RMS: -6.02 dBFS.
    EXPECT_NEAR(meter.latest().peakDbfs, -6.02, 0.02);
    EXPECT_NEAR(meter.latest().rmsDbfs, -6.02, 0.02);

    // fallSilent drops the reported level to the floor but keeps the window count, while restart
    // also zeroes the count.
    meter.fallSilent();
    EXPECT_EQ(meter.latest().windows, 2u);
    EXPECT_EQ(meter.latest().peakDbfs, kAudioLevelFloorDbfs);
    meter.restart();
    EXPECT_EQ(meter.latest().windows, 0u);
}

TEST(ToneGenerator, FadesInAndOutAndLastsItsDuration) {
    ToneGenerator tone;
    // 50 ms are 2400 samples, which is `length` below.
    tone.start(1000, 50);
    // Mixed into a fragment that already holds sound, over fragments of 20 ms.
    std::vector<int16_t> played(48000 / 10, 100);
    // The buffer is preset to 100, so the tone shows as a difference from 100 and its absence as
    // 100 left untouched.
    for (size_t at = 0; at < played.size(); at += 960) {
        tone.mixInto(played.data() + at, 960);
    }
    const size_t length = 48000 / 20;
    // The first and last samples of the tone add nothing to the buffer.
    EXPECT_EQ(played[0], 100);
    EXPECT_EQ(played[length - 1], 100);
    // Within the first and the last millisecond the fades keep the tone far below its level
    // (an abrupt start or end would reach it there and click).
    const auto loudest = [&](size_t from, size_t to) {
        int most = 0;
        for (size_t i = from; i < to; ++i) {
            most = std::max(most, std::abs(played[i] - 100));
        }
        return most;
    };
    const int level = loudest(0, length);
    // 48 samples are the first millisecond of the tone.
    EXPECT_LT(loudest(0, 48), level / 8);
    EXPECT_LT(loudest(length - 48, length), level / 8);
    EXPECT_NEAR(20 * std::log10(level / 32768.0), ToneGenerator::kLevelDbfs, 0.05);
    for (size_t i = length; i < played.size(); ++i) {
        ASSERT_EQ(played[i], 100) << i;
    }
}

TEST(ToneGenerator, SaturatesInsteadOfWrappingAndStops) {
    ToneGenerator tone;
    tone.start(1000, 100);
    std::vector<int16_t> loud(960, 32000);
    tone.mixInto(loud.data(), loud.size());
    // 32000 plus the tone's positive half would go past 32767, so the sum is held there.
    EXPECT_EQ(*std::max_element(loud.begin(), loud.end()), 32767);
    // A sum that wrapped would turn negative; staying above 20000 shows it was clamped.
    EXPECT_GT(*std::min_element(loud.begin(), loud.end()), 20000);
    tone.stop();
    std::vector<int16_t> after(960, 0);
    // The 100 ms tone has played only 20 ms when it is stopped, and none of the rest is mixed.
    tone.mixInto(after.data(), after.size());
    EXPECT_EQ(*std::max_element(after.begin(), after.end()), 0);
}
