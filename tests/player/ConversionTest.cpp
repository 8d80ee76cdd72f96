/*
 * Checks the player's picture conversion against a single-threaded FFmpeg conversion, and the
 * conversion stage's ordering on its own. ReferencePictures decodes a clip with FFmpeg and turns
 * each frame into one NV12 buffer with a fresh bicubic sws_scale. The first test builds five clips
 * with ffmpeg, plays each through CPlayer, and compares every picture that
 * harness::TakeEveryPicture hands over byte for byte. The second test drives CConversionStage
 * directly. Its work function blocks on a condition variable, so the test can decide which picture
 * is in work, which one waits, and which one is left when the stage is destroyed.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "PlayerHarness.h"
#include "TestMedia.h"
#include "player/ConversionStage.h"

namespace {

using Picture = std::vector<uint8_t>;

// Every picture of the clip as the ring lays it out, from FFmpeg's own decoding of
// the clip and a single-threaded sws_scale with SWS_BICUBIC.
std::vector<Picture> ReferencePictures(const std::string& path) {
    // Every failure returns what has been gathered so far, often nothing; the caller's check for
    // 12 pictures catches it.
    std::vector<Picture> pictures;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return pictures;
    // The owner holds the pointer's address because avformat_close_input takes an
    // AVFormatContext** and clears it.
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> formatOwner(
        &format, avformat_close_input);
    avformat_find_stream_info(format, nullptr);
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0) return pictures;
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    std::unique_ptr<AVCodecContext*, void (*)(AVCodecContext**)> decoderOwner(&decoder,
                                                                              avcodec_free_context);
    avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar);
    if (avcodec_open2(decoder, codec, nullptr) < 0) return pictures;

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto convert = [&] {
        // The alignment is the width's lowest set bit, so rows are packed tightly for odd widths:
        // 321 gives 1, 322 gives 2 and 640 gives 128.
        const int w = frame->width, h = frame->height, alignment = w & -w;
        // The padding is trimmed again before the picture is stored, so the comparison covers the
        // image bytes only.
        Picture picture(av_image_get_buffer_size(AV_PIX_FMT_NV12, w, h, alignment) +
                        AV_INPUT_BUFFER_PADDING_SIZE);
        uint8_t* planes[4];
        int pitches[4];
        av_image_fill_arrays(planes, pitches, picture.data(), AV_PIX_FMT_NV12, w, h, alignment);
        // Input and output sizes are equal; only the pixel format changes, and a new scaler is
        // made for each frame.
        SwsContext* scaler =
            sws_getContext(w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_NV12,
                           SWS_BICUBIC, nullptr, nullptr, nullptr);
        sws_scale(scaler, frame->data, frame->linesize, 0, h, planes, pitches);
        sws_freeContext(scaler);
        picture.resize(picture.size() - AV_INPUT_BUFFER_PADDING_SIZE);
        pictures.push_back(std::move(picture));
    };
    const auto receive = [&] {
        // One packet may yield several frames, or none.
        while (avcodec_receive_frame(decoder, frame) == 0) {
            convert();
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) == 0) {
        // Packets of other streams are dropped unread.
        if (packet->stream_index == stream) avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
        receive();
    }
    // A null packet flushes the decoder, so the frames it still holds come out too.
    avcodec_send_packet(decoder, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    return pictures;
}

// The player's pictures are byte for byte those of a single-threaded conversion,
// through its slice threads and its conversion thread: for the plain copy from
// 4:2:0 and for the scaler's filtered paths (chroma from 4:4:4, full range, 10 bits
// dithered), at odd and even sizes.
TEST(PlayerConversionTest, PicturesEqualASingleThreadedConversion) {
    const std::string testsrc = "-f lavfi -i testsrc2=size=";
    // The clips cover a plain 4:2:0 copy, chroma from 4:4:4, 10 bits and full-range JPEG, at odd
    // and even sizes.
    const std::string clips[] = {
        testmedia::Make("conv-420-321x241.mkv",
                        testsrc + "321x241:rate=25 -frames:v 12 -c:v ffv1 -pix_fmt yuv420p"),
        testmedia::Make("conv-420-640x360.mkv",
                        testsrc + "640x360:rate=25 -frames:v 12 -c:v ffv1 -pix_fmt yuv420p"),
        testmedia::Make("conv-444-321x241.mkv",
                        testsrc + "321x241:rate=25 -frames:v 12 -c:v ffv1 -pix_fmt yuv444p"),
        testmedia::Make("conv-420p10-322x242.mkv",
                        testsrc + "322x242:rate=25 -frames:v 12 -c:v ffv1 -pix_fmt yuv420p10le"),
        testmedia::Make("conv-j420-321x241.avi",
                        testsrc + "321x241:rate=25 -frames:v 12 -c:v mjpeg -pix_fmt yuvj420p"),
    };
    for (const std::string& clip : clips) {
        SCOPED_TRACE(clip);
        ASSERT_FALSE(clip.empty());
        const std::vector<Picture> reference = ReferencePictures(clip);
        // Each clip was made with -frames:v 12.
        ASSERT_EQ(reference.size(), 12u);
        CPlayer player;
        ASSERT_TRUE(player.Open(clip.c_str()));
        player.Play();
        std::vector<Picture> shown;
        // TakeEveryPicture returns the number of pictures it handed to the callback; each picture
        // is copied out of its buffer.
        EXPECT_EQ(harness::TakeEveryPicture(player,
                                            [&](const CPlayer::FrameBuffer& buffer) {
                                                shown.emplace_back(buffer.data.get(),
                                                                   buffer.data.get() + buffer.size);
                                            }),
                  12);
        player.Destroy();
        ASSERT_EQ(shown.size(), reference.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            // EXPECT_TRUE on == keeps a failure from printing both whole buffers.
            EXPECT_TRUE(shown[i] == reference[i]) << "picture " << i;
        }
    }
}

// The stage works pictures in the order handed over, one waiting at most; Drain
// returns only once all are done; a picture still waiting when the stage goes is
// dropped, not worked.
TEST(ConversionStageTest, WorksInOrderDrainsAndDropsTheWaitingPictureAtTheEnd) {
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    std::vector<int64_t> worked;
    // A 2 × 2 grey frame with its own buffer; its timestamp is what identifies it in worked.
    const auto picture = [](int64_t stamp) {
        AVFrame* frame = av_frame_alloc();
        frame->format = AV_PIX_FMT_GRAY8;
        frame->width = frame->height = 2;
        av_frame_get_buffer(frame, 0);
        frame->best_effort_timestamp = stamp;
        return frame;
    };
    const auto submit = [&](CConversionStage& stage, int64_t stamp) {
        AVFrame* frame = picture(stamp);
        stage.Submit(*frame);
        // Submit takes the frame's buffer references, so only the empty frame is freed here.
        EXPECT_EQ(frame->buf[0], nullptr);  // the references moved
        av_frame_free(&frame);
    };
    const auto setRelease = [&](bool value) {
        std::lock_guard lock(mutex);
        release = value;
        changed.notify_all();
    };
    std::thread releaser;
    {
        // The work function blocks until release is true and records the timestamps in the order
        // it works them.
        CConversionStage stage("TestStage", [&](AVFrame& frame) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return release; });
            worked.push_back(frame.best_effort_timestamp);
        });
        submit(stage, 0);  // taken into work, where it is held
        submit(stage, 1);  // waits
        // Freeing the work lets pictures 0 and 1 finish, so 2 and 3 can follow.
        setRelease(true);
        submit(stage, 2);
        submit(stage, 3);
        stage.Drain();
        EXPECT_EQ(worked, (std::vector<int64_t>{0, 1, 2, 3}));

        // Blocks the work again, so picture 4 stays in work and picture 5 stays waiting.
        setRelease(false);
        submit(stage, 4);  // held in work
        submit(stage, 5);  // still waiting when the stage goes
        // Picture 4 can finish only once release turns true; this thread sets it after the stage's
        // end at the closing brace has begun, and picture 5 is dropped meanwhile.
        releaser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            setRelease(true);
        });
    }
    // Joined only after the stage is gone; worked is read once no thread can still write it.
    releaser.join();
    EXPECT_EQ(worked, (std::vector<int64_t>{0, 1, 2, 3, 4}));
}

}  // namespace
