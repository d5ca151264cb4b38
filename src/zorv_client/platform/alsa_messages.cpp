#include "zorv_client/platform/alsa_messages.hpp"

#if defined(__linux__)
#include <dlfcn.h>
#endif

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "zorv_client/common/escaping.hpp"
#include "zorv_client/common/log_line.hpp"

namespace zorv_client::platform {

namespace {

// One message: where in the library it comes from, "pcm.c:2666:(snd_pcm_open_noupdate)",
// and its text.
struct AlsaMessage {
    std::string where;
    std::string text;
};

// The messages gathered while a device opens. The library's handler is one
// for the whole process and takes no context of ours, so what it gathers
// lives here, as the library's own setting does; AlsaMessages is the one
// place that sets the handler and reads them. The library calls its handler
// on whichever thread meets the error (SDL's device detection runs on a
// thread of its own), so they are guarded; a few dozen are kept.
std::mutex alsa_messages_mutex;
std::vector<AlsaMessage> alsa_messages_gathered;
constexpr std::size_t alsa_messages_kept = 64;

__attribute__((format(printf, 5, 6))) void gather_alsa_message(const char* file, int line, const char* function,
                                                                int error, const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    AlsaMessage message{std::string(file ? file : "?") + ":" + std::to_string(line) + ":(" +
                            (function ? function : "?") + ")",
                        length < 0 ? std::string(format) : std::string(text)};
    if (error != 0) message.text += ": " + std::generic_category().message(error < 0 ? -error : error);
    const std::lock_guard lock(alsa_messages_mutex);
    if (alsa_messages_gathered.size() < alsa_messages_kept) alsa_messages_gathered.push_back(std::move(message));
}

}  // namespace

AlsaMessages::AlsaMessages() : sink_(write_log_line_to_stderr) {
#if defined(__linux__)
    // Only the library SDL has loaded: RTLD_NOLOAD loads nothing.
    library_ = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (library_ == nullptr) return;
    void* set_handler = dlsym(library_, "snd_lib_error_set_handler");
    if (set_handler == nullptr) {
        dlclose(library_);
        library_ = nullptr;
        return;
    }
    gather_from(reinterpret_cast<SetErrorHandler>(set_handler));
#endif
}

AlsaMessages::AlsaMessages(SetErrorHandler set_handler, LogSink sink) : sink_(std::move(sink)) {
    if (set_handler != nullptr) gather_from(set_handler);
}

void AlsaMessages::gather_from(SetErrorHandler set_handler) {
    {
        const std::lock_guard lock(alsa_messages_mutex);
        alsa_messages_gathered.clear();
    }
    set_handler_ = set_handler;
    set_handler_(&gather_alsa_message);
}

AlsaMessages::~AlsaMessages() {
    if (set_handler_ != nullptr) set_handler_(nullptr);
#if defined(__linux__)
    if (library_ != nullptr) dlclose(library_);
#endif
}

std::string AlsaMessages::with_cause(std::string error) const {
    const std::lock_guard lock(alsa_messages_mutex);
    if (set_handler_ != nullptr && !alsa_messages_gathered.empty())
        error += " (the sound library says: " + alsa_messages_gathered.front().text + ")";
    return error;
}

void AlsaMessages::pass_on() {
    std::vector<AlsaMessage> messages;
    {
        const std::lock_guard lock(alsa_messages_mutex);
        if (set_handler_ != nullptr) messages.swap(alsa_messages_gathered);
    }
    for (const auto& message : messages) sink_(escape_controls("ALSA lib " + message.where + " " + message.text));
}

}  // namespace zorv_client::platform
