// A long text of which only the first page can be read: the rest of its
// bytes are mapped without access, so code that walks the whole text
// faults instead of merely being slow. Run such code under a death test.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace zorv_client::testing {

class GuardedText {
public:
    // `length` bytes; the first page repeats `pattern`.
    GuardedText(std::size_t length, std::string_view pattern)
        : page_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))),
          mapped_((length + page_ - 1) / page_ * page_ + page_),
          length_(length) {
        void* at = ::mmap(nullptr, mapped_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) throw std::runtime_error("mmap failed");
        bytes_ = static_cast<char*>(at);
        if (::mprotect(bytes_, page_, PROT_READ | PROT_WRITE) != 0) throw std::runtime_error("mprotect failed");
        for (std::size_t i = 0; i < page_; ++i) bytes_[i] = pattern[i % pattern.size()];
    }
    ~GuardedText() { ::munmap(bytes_, mapped_); }
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    std::string_view view() const { return {bytes_, length_}; }
    // The readable part: a text that starts like the whole one.
    std::string_view readable_prefix() const { return {bytes_, page_ < length_ ? page_ : length_}; }

private:
    std::size_t page_;
    std::size_t mapped_;
    std::size_t length_;
    char* bytes_ = nullptr;
};

}  // namespace zorv_client::testing
