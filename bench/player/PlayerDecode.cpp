// player_decode <clip> [frames]: plays a clip through the player's own threads and
// frame ring as fast as it decodes, the reader taking every picture, one at a time,
// as soon as it is committed, and prints how many pictures it took. It exits 1 when
// that is not the clip's frame count (the second argument, else the count the
// container states) and 2 when the clip cannot be played. The player's log lines are
// dropped and FFmpeg's log is held to errors, as `ffmpeg -v error` does.

#include <cstdio>
#include <cstdlib>
#include <iostream>

extern "C" {
#include <libavutil/log.h>
}

#include "PlayerHarness.h"
#include "player/Player.h"

namespace {

class ErrorListener : public CPlayer::IPlayerListener {
public:
    bool OnError(CPlayer*, PlayerException error) override {
        std::fprintf(stderr, "player_decode: %s\n", error.what());
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: player_decode <clip> [frames]\n");
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    std::cout.rdbuf(nullptr);
    std::cerr.rdbuf(nullptr);

    ErrorListener listener;
    CPlayer player;
    player.m_listener = &listener;
    if (!player.Open(argv[1])) return 2;
    const int64_t stated = player.m_formatContext->streams[player.m_videoStreamIndex]->nb_frames;
    const int64_t expected = argc == 3 ? std::atoll(argv[2]) : stated;
    player.Play();
    const int taken = harness::TakeEveryPicture(player);
    const bool finished = player.m_state == CPlayer::STATE_FINISHED;
    player.m_listener = nullptr;
    player.Destroy();
    if (taken < 0) {
        std::fprintf(stderr, "player_decode: the ring passed pictures over\n");
        return 1;
    }
    std::printf("%d pictures\n", taken);
    if (!finished) return 2;
    if (expected <= 0) {
        std::fprintf(stderr, "player_decode: the clip does not state its frame count\n");
        return 1;
    }
    if (taken != expected) {
        std::fprintf(stderr, "player_decode: %d pictures, the clip has %lld\n", taken,
                     static_cast<long long>(expected));
        return 1;
    }
    return 0;
}
