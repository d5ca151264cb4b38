// The ALSA library, which SDL's alsa audio driver loads, writes each of its
// error messages straight to standard error, "ALSA lib pcm.c:2666:(...)
// Unknown PCM default" and the like: eight lines of them where no sound
// card is there. While SDL opens the playback device they are gathered
// here instead, so that a device that does not open is reported once, in
// the client's words, with the library's first message (the cause); when
// the device opens they are passed on as the library would have written
// them, through the client's log sink like every other line. Before and
// after the opening, and where the library is not loaded (another driver,
// or a system without it), its messages go as they always go.
#pragma once

#include <string>

#include "zorv_client/common/log_line.hpp"

namespace zorv_client::platform {

class AlsaMessages {
public:
    // The library's error handler and the function that sets it (alsa-lib's
    // snd_lib_error_handler_t and snd_lib_error_set_handler; a null handler
    // gives the library its own back).
    using ErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format,
                                  ...);
    using SetErrorHandler = int (*)(ErrorHandler);

    // Gathers the library's messages from now on, when SDL has loaded it,
    // and passes them on to standard error.
    AlsaMessages();
    // Gathers the messages of whatever `set_handler` hands the handler to
    // (the library's own setter, or a stand-in that calls the handler as
    // the library would) and passes them on to `sink`. A null `set_handler`
    // gathers nothing, as where the library is not loaded.
    AlsaMessages(SetErrorHandler set_handler, LogSink sink);
    // Gives the library its own way of writing them back.
    ~AlsaMessages();
    AlsaMessages(const AlsaMessages&) = delete;
    AlsaMessages& operator=(const AlsaMessages&) = delete;

    // SDL's error text for a device that did not open, with the text of the
    // first message gathered, which names the cause ("cannot find card
    // '0'") where SDL names only the call that failed: "<error> (the sound
    // library says: <text>)". The text is without the library's source
    // position, and as the library wrote it: the line that shows it escapes
    // it. `error` alone when nothing was gathered.
    std::string with_cause(std::string error) const;

    // Hands every message gathered to the sink as the library writes it,
    // "ALSA lib <file>:<line>:(<function>) <text>", its controls escaped
    // (`escape_controls`), and forgets them.
    void pass_on();

private:
    void gather_from(SetErrorHandler set_handler);

    void* library_ = nullptr;
    SetErrorHandler set_handler_ = nullptr;
    LogSink sink_;
};

}  // namespace zorv_client::platform
