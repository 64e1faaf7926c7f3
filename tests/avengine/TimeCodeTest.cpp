/*
 * Tests the time code that stamp writes into a packed 3-byte-per-pixel picture and read recovers:
 * a round trip over sizes, row paddings and values; rejection of an inverted or grey cell;
 * survival through a starved libx264 encode, a decode and a downscale; and the test-pattern camera
 * stamping the wall clock. Picture and paintScene give each test a busy background, so the code
 * has to stand out from the content around it. The H.264 test chains BGR24 to YUV420P, then
 * encoder, decoder and scaled BGR24, and expects the values read back to equal the stamped ones in
 * order.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "AvEngineTestSupport.h"
#include "TimeCode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

using avengine::timecode::read;
using avengine::timecode::stamp;

namespace {

// Rows lie stride bytes apart, and stride is width * 3 plus padding, so padding bytes trail each
// row; for example 333 wide with padding 1 gives a stride of 1000.
struct Picture {
    int width;
    int height;
    int stride;
    std::vector<uint8_t> pixels;

    Picture(int w, int h, int padding = 0)
        : width(w), height(h), stride(w * 3 + padding), pixels(static_cast<size_t>(stride) * h) {}
};

/// Something like the test pattern: colour bars that move with `frame`, and a diagonal ramp.
void paintScene(Picture& picture, int frame) {
    static constexpr uint8_t bars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0},
                                           {0, 255, 0},     {255, 0, 255}, {0, 0, 255},
                                           {255, 0, 0},     {30, 30, 30}};
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* row = picture.pixels.data() + static_cast<size_t>(y) * picture.stride;
        for (int x = 0; x < picture.width; ++x) {
            // Each bar spans width / 8 + 1 columns and shifts 7 pixels per frame; at 640 wide a
            // bar is 81 pixels, so x = 0 in frame 3 gives (0 + 21) / 81 = 0, the first bar.
            const uint8_t* colour = bars[((x + frame * 7) / (picture.width / 8 + 1)) % 8];
            const int ramp = (x + y + frame * 3) % 64;
            for (int c = 0; c < 3; ++c) {
                // The colour is scaled to three quarters before the ramp is added, so the largest
                // sum is 191 + 63 = 254 and the byte never wraps.
                row[x * 3 + c] = static_cast<uint8_t>(colour[c] * 3 / 4 + ramp);
            }
        }
    }
}

struct RoundTrip {
    const char* name;
    int width;
    int height;
    int padding;
    uint32_t value;
};

class TimeCodeRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(TimeCodeRoundTrip, ReadsBackWhatWasStamped) {
    const RoundTrip& row = GetParam();
    Picture picture(row.width, row.height, row.padding);
    paintScene(picture, 3);
    uint32_t value = 0;
    // Checked before stamping so that the painted scene alone is never taken for a code.
    EXPECT_FALSE(read(picture.pixels.data(), row.width, row.height, picture.stride, value));
    stamp(picture.pixels.data(), row.width, row.height, picture.stride, row.value);
    ASSERT_TRUE(read(picture.pixels.data(), row.width, row.height, picture.stride, value));
    EXPECT_EQ(value, row.value);
}

// The values cover both extremes, the top and bottom bits together, a padded stride and odd sizes
// whose widths do not divide evenly.
INSTANTIATE_TEST_SUITE_P(SizesAndValues, TimeCodeRoundTrip,
                         ::testing::Values(RoundTrip{"Vga0", 640, 480, 0, 0u},
                                           RoundTrip{"VgaMax", 640, 480, 0, ~0u},
                                           RoundTrip{"Hd", 1280, 720, 0, 1234567890u},
                                           RoundTrip{"FullHdPadded", 1920, 1080, 64, 0x80000001u},
                                           RoundTrip{"Small", 160, 120, 0, 4242u},
                                           RoundTrip{"OddSize", 333, 197, 1, 0x5A5A5A5Au}),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) {
                             return info.param.name;
                         });

TEST(TimeCode, ADamagedCodeIsRejectedNotMisread) {
    Picture picture(640, 480);
    paintScene(picture, 0);
    stamp(picture.pixels.data(), 640, 480, picture.stride, 987654321u);
    // Invert one value cell (row 0, the sixth payload cell): the CRC no longer matches.
    const int left = 7 * 640 / 24;
    const int right = 8 * 640 / 24;
    for (int y = 0; y < 480 / 16; ++y) {
        for (int x = left * 3; x < right * 3; ++x) {
            uint8_t& byte = picture.pixels[static_cast<size_t>(y) * picture.stride + x];
            byte = static_cast<uint8_t>(255 - byte);
        }
    }
    uint32_t value = 0;
    EXPECT_FALSE(read(picture.pixels.data(), 640, 480, picture.stride, value));
    // Grey halfway between the references: neither black nor white.
    stamp(picture.pixels.data(), 640, 480, picture.stride, 987654321u);
    for (int y = 0; y < 480 / 16; ++y) {
        for (int x = left * 3; x < right * 3; ++x) {
            picture.pixels[static_cast<size_t>(y) * picture.stride + x] = 128;
        }
    }
    EXPECT_FALSE(read(picture.pixels.data(), 640, 480, picture.stride, value));
}

// Deleters for unique_ptr; the FFmpeg free functions take the address of the pointer, so each
// deleter passes a local copy's address.
struct CodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using ScalePtr = std::unique_ptr<SwsContext, ScaleFree>;

struct Survival {
    const char* name;
    int targetWidth;
    int targetHeight;
};

class TimeCodeThroughH264 : public ::testing::TestWithParam<Survival> {
protected:
    // The encoder's statistics are not what the test is about.
    void SetUp() override { av_log_set_level(AV_LOG_ERROR); }
};

TEST_P(TimeCodeThroughH264, SurvivesLowBitrateEncodingAndScalingDown) {
    constexpr int kWidth = 640;
    constexpr int kHeight = 480;
    constexpr int kFrames = 45;
    const Survival& target = GetParam();

    const AVCodec* encoderCodec = avcodec_find_encoder_by_name("libx264");
    ASSERT_NE(encoderCodec, nullptr);
    CodecContextPtr encoder(avcodec_alloc_context3(encoderCodec));
    encoder->width = kWidth;
    encoder->height = kHeight;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = AVRational{1, 15};
    encoder->framerate = AVRational{15, 1};
    // With 45 frames a GOP of 30 puts a second keyframe midway, and no B-frames keeps the
    // decoder's output in input order, which the final in-order comparison needs.
    encoder->gop_size = 30;
    encoder->max_b_frames = 0;
    // Low for this size: about 1 kbit per frame of 640x480 is a starved stream.
    encoder->bit_rate = 150000;
    encoder->rc_max_rate = 150000;
    encoder->rc_buffer_size = 150000;
    av_opt_set(encoder->priv_data, "preset", "veryfast", 0);
    av_opt_set(encoder->priv_data, "tune", "zerolatency", 0);
    ASSERT_EQ(avcodec_open2(encoder.get(), encoderCodec, nullptr), 0);

    const AVCodec* decoderCodec = avcodec_find_decoder(AV_CODEC_ID_H264);
    ASSERT_NE(decoderCodec, nullptr);
    CodecContextPtr decoder(avcodec_alloc_context3(decoderCodec));
    ASSERT_EQ(avcodec_open2(decoder.get(), decoderCodec, nullptr), 0);

    ScalePtr toYuv(sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR24, kWidth, kHeight,
                                  AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
    // Only this second scaler changes size: the decoded 640x480 YUV picture is shrunk to the
    // target size in BGR24 before read sees it.
    ScalePtr toTarget(sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, target.targetWidth,
                                     target.targetHeight, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr,
                                     nullptr, nullptr));
    FramePtr input(av_frame_alloc());
    input->format = AV_PIX_FMT_YUV420P;
    input->width = kWidth;
    input->height = kHeight;
    ASSERT_EQ(av_frame_get_buffer(input.get(), 0), 0);
    FramePtr decoded(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    Picture picture(kWidth, kHeight);
    Picture scaled(target.targetWidth, target.targetHeight);

    std::vector<uint32_t> stamped;
    std::vector<uint32_t> readBack;
    int unreadable = 0;
    // Takes every frame the decoder has ready, scales all kHeight source rows into scaled, and
    // unrefs the frame so that decoded can be filled again.
    const auto drainDecoder = [&] {
        while (avcodec_receive_frame(decoder.get(), decoded.get()) == 0) {
            uint8_t* planes[1] = {scaled.pixels.data()};
            const int strides[1] = {scaled.stride};
            sws_scale(toTarget.get(), decoded->data, decoded->linesize, 0, kHeight, planes,
                      strides);
            uint32_t value = 0;
            if (read(scaled.pixels.data(), scaled.width, scaled.height, scaled.stride, value)) {
                readBack.push_back(value);
            } else {
                ++unreadable;
            }
            av_frame_unref(decoded.get());
        }
    };
    // Each packet goes straight to the decoder, so frames are read back while encoding is still in
    // progress.
    const auto drainEncoder = [&] {
        while (avcodec_receive_packet(encoder.get(), packet.get()) == 0) {
            ASSERT_EQ(avcodec_send_packet(decoder.get(), packet.get()), 0);
            av_packet_unref(packet.get());
            drainDecoder();
        }
    };
    for (int frame = 0; frame < kFrames; ++frame) {
        paintScene(picture, frame);
        // Values lie near the top of the 32-bit range and differ per frame; the last is 4000000000
        // + 44 * 67 = 4000002948, still below 2^32.
        const uint32_t value = 4000000000u + static_cast<uint32_t>(frame) * 67u;
        stamp(picture.pixels.data(), kWidth, kHeight, picture.stride, value);
        stamped.push_back(value);
        const uint8_t* source[1] = {picture.pixels.data()};
        const int sourceStride[1] = {picture.stride};
        // The encoder may still reference the previous buffer, so the frame is made writable
        // before sws_scale overwrites it.
        ASSERT_EQ(av_frame_make_writable(input.get()), 0);
        sws_scale(toYuv.get(), source, sourceStride, 0, kHeight, input->data, input->linesize);
        input->pts = frame;
        ASSERT_EQ(avcodec_send_frame(encoder.get(), input.get()), 0);
        drainEncoder();
    }
    // A null frame flushes the encoder, and then a null packet flushes the decoder, so frames held
    // back by either are also read and counted.
    ASSERT_EQ(avcodec_send_frame(encoder.get(), nullptr), 0);
    drainEncoder();
    ASSERT_EQ(avcodec_send_packet(decoder.get(), nullptr), 0);
    drainDecoder();

    EXPECT_EQ(unreadable, 0);
    EXPECT_EQ(readBack, stamped);
}

INSTANTIATE_TEST_SUITE_P(Targets, TimeCodeThroughH264,
                         ::testing::Values(Survival{"SameSize", 640, 480},
                                           Survival{"QuarterOfTheArea", 320, 240},
                                           Survival{"QuarterOfEachSide", 160, 120}),
                         [](const ::testing::TestParamInfo<Survival>& info) {
                             return info.param.name;
                         });

/// The camera stamps the wall clock of the moment it paints each picture.
TEST(TimeCode, TheTestPatternCameraStampsTheWallClockIntoEveryPicture) {
    // Shared by the camera's callback thread and the test thread; every access goes through mutex.
    struct Frames {
        std::mutex mutex;
        std::condition_variable changed;
        int seen = 0;
        int inRange = 0;
        uint32_t openedAt = 0;
    } frames;
    avtest::Library library;
    // The working directory's avengine.ini keeps the room inside this process.
    avtest::Session session(library, "alice", 71);
    auto* video = session.context->getVideoDeviceMgr();
    auto* camera = static_cast<avengine::AVCameraDevice*>(video->getDeviceById("test-pattern:0"));
    ASSERT_NE(camera, nullptr);
    frames.openedAt = avengine::timecode::nowMilliseconds();
    camera->setPreviewCallback(
        [](const avengine::VideoFrame* frame, void* data) {
            auto* log = static_cast<Frames*>(data);
            uint32_t stamped = 0;
            const bool readable =
                read(frame->data, frame->width, frame->height, frame->width * 3, stamped);
            // For example, openedAt 1000, stamped 1500 and now 1600 give 100 <= 600 and count as
            // in range; a stamp of 900, taken before the opening, gives 700 > 600 and does not;
            // unsigned subtraction keeps this right across a wrap.
            const uint32_t now = avengine::timecode::nowMilliseconds();
            std::lock_guard<std::mutex> lock(log->mutex);
            ++log->seen;
            // Between the opening and now, in the clock's modulo-2^32 arithmetic.
            if (readable && now - stamped <= now - log->openedAt) {
                ++log->inRange;
            }
            log->changed.notify_all();
        },
        &frames);
    ASSERT_EQ(video->selectInputDevice("test-pattern:0", true), 0);
    {
        std::unique_lock<std::mutex> lock(frames.mutex);
        // Waits up to 10 s for five frames; the predicate is rechecked under the lock after each
        // notification.
        ASSERT_TRUE(frames.changed.wait_for(lock, std::chrono::seconds(10),
                                            [&] { return frames.seen >= 5; }));
    }
    // Clears the callback before frames leaves scope, so no later call touches it.
    camera->setPreviewCallback(nullptr, nullptr);
    EXPECT_EQ(frames.inRange, frames.seen);
    session.exit();
}

}  // namespace
