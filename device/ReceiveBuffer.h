#pragma once
// A driver's own receive buffer: what the device has delivered and the link has not taken yet. It lets a
// driver count a queue the device cannot report, and saves a device call per byte when replies are read
// one byte at a time.

#include <algorithm>
#include <cstdint>
#include <cstring>

class ReceiveBuffer {
public:
    static constexpr uint32_t Capacity = 65536; ///< a whole 8192-byte dump block and then some

    uint32_t size() const { return end_ - begin_; }
    void clear() { begin_ = end_ = 0; }

    /// Where at least want more bytes can go (what is held moves to the front when that makes room), or null
    /// when there is less room than that. Fill it, then commit() what was put there.
    uint8_t* makeRoom(uint32_t want) {
        if (begin_ == end_) clear();
        if (room() < want && begin_ > 0) {
            std::memmove(data_, data_ + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        return room() >= want ? data_ + end_ : nullptr;
    }
    uint32_t room() const { return Capacity - end_; }
    void commit(uint32_t n) { end_ += n; }

    /// Moves up to n bytes to buf; returns how many.
    uint32_t take(uint8_t* buf, uint32_t n) {
        const uint32_t k = std::min(n, size());
        std::memcpy(buf, data_ + begin_, k);
        begin_ += k;
        return k;
    }

    /// Moves bytes up to and including the first stop, at most n (all of them when stop is not among them);
    /// returns how many.
    uint32_t takeThrough(uint8_t* buf, uint32_t n, uint8_t stop) {
        const uint32_t k = std::min(n, size());
        const void* at = std::memchr(data_ + begin_, stop, k);
        return take(buf, at ? uint32_t(static_cast<const uint8_t*>(at) - (data_ + begin_)) + 1 : k);
    }

private:
    uint8_t data_[Capacity];
    uint32_t begin_ = 0, end_ = 0;
};
