// The ALSA library, which SDL's alsa audio driver loads, writes each of its
// error messages straight to standard error, "ALSA lib pcm.c:2666:(...)
// Unknown PCM default" and the like: eight lines of them where no sound
// card is there. While SDL opens the playback device they are gathered
// here instead, so that a device that does not open is reported once, in
// the client's words, with the library's first message (the cause); when
// the device opens they are written as the library would have written
// them. Before and after the opening, and where the library is not loaded
// (another driver, or a system without it), its messages go as they always
// go.
#pragma once

#include <string>

namespace zorv_client::platform {

class AlsaMessages {
public:
    // Gathers the library's messages from now on, when SDL has loaded it.
    AlsaMessages();
    // Gives the library its own way of writing them back.
    ~AlsaMessages();
    AlsaMessages(const AlsaMessages&) = delete;
    AlsaMessages& operator=(const AlsaMessages&) = delete;

    // The text of the first message gathered ("cannot find card '0'"),
    // without the library's source position; empty when there is none.
    std::string first() const;

    // Writes every message gathered to standard error as the library
    // writes it, and forgets them.
    void pass_on();

private:
    void* library_ = nullptr;
    void* set_handler_ = nullptr;
};

}  // namespace zorv_client::platform
