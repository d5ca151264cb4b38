// Starts the sound front end on SDL's playback device as the client does and
// prints its status line. With --dry-fire-click it plays that cue and keeps
// the device running until the file that SDL's disk driver writes has grown
// to the given size beyond what it had written when the cue was played.
//
//     audio_device_probe <bundle-root> [--dry-fire-click <output-file> <bytes>]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "zorv_client/audio/game_audio.hpp"
#include "zorv_client/platform/sdl_audio.hpp"

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 5 && std::string(argv[2]) == "--dry-fire-click")) {
        std::fprintf(stderr, "usage: audio_device_probe <bundle-root> [--dry-fire-click <output-file> <bytes>]\n");
        return 2;
    }
    zorv_client::platform::SdlAudioOutput device_output;
    zorv_client::audio::GameAudio audio =
        zorv_client::audio::GameAudio::start(zorv_client::platform::init_sdl_audio(),
                                             zorv_assets::AssetBundleLocator(std::filesystem::path(argv[1])), device_output);
    std::printf("%s\n", audio.status_line().c_str());
    std::fflush(stdout);
    if (argc == 2 || !audio.enabled()) return 0;

    const std::filesystem::path output(argv[3]);
    std::error_code ec;
    // A loaded machine may take a while to hand the command to the callback,
    // so wait for the given amount beyond what was written before the cue.
    const std::uintmax_t before = std::filesystem::file_size(output, ec);
    const std::uintmax_t wanted = (ec ? 0 : before) + std::stoull(argv[4]);
    audio.play_primary_dry_fire_click();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::filesystem::file_size(output, ec) < wanted || ec) {
        if (std::chrono::steady_clock::now() > give_up) {
            std::fprintf(stderr, "the device wrote no more than %ju bytes\n",
                         static_cast<std::uintmax_t>(std::filesystem::file_size(output, ec)));
            return 3;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;  // the device closes with `audio` and flushes the file
}
