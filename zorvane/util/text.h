// Texts of fixed capacity: every assignment and append cuts silently to the capacity,
// as the door's length-prefixed strings do. Byte-based; bytes 128..255 are code page 437.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace zorvane {

// Linux paths are longer than the 50 or 64 characters of the DOS texts they replace.
inline constexpr std::size_t path_capacity = 4096;

template <std::size_t N>
class Text {
public:
    static constexpr std::size_t capacity = N;

    // Only the text and its end mark are ever written or copied, never the unused capacity:
    // a path text is 4 KB, and most hold a few dozen characters.
    constexpr Text() { begin(); }
    constexpr Text(const Text& other) {
        begin();
        assign(other.view());
    }
    constexpr Text& operator=(const Text& other) {
        if (this != &other) assign(other.view());
        return *this;
    }
    constexpr Text(std::string_view s) {
        begin();
        assign(s);
    }
    constexpr Text(const char* s) {
        begin();
        assign(std::string_view(s));
    }
    template <std::size_t M>
    Text(const Text<M>& other) {
        begin();
        assign(other.view());
    }

    Text& operator=(std::string_view s) {
        assign(s);
        return *this;
    }
    Text& operator=(const char* s) {
        assign(std::string_view(s));
        return *this;
    }
    template <std::size_t M>
    Text& operator=(const Text<M>& other) {
        assign(other.view());
        return *this;
    }

    constexpr void assign(std::string_view s) {
        std::size_t n = std::min(s.size(), N);
        std::char_traits<char>::move(buf_, s.data(), n);  // n may be 0 with a null data()
        len_ = n;
        buf_[len_] = '\0';
    }
    Text& append(std::string_view s) {
        std::size_t n = std::min(s.size(), N - len_);
        std::char_traits<char>::move(buf_ + len_, s.data(), n);
        len_ += n;
        buf_[len_] = '\0';
        return *this;
    }
    Text& push_back(char c) {
        if (len_ < N) {
            buf_[len_++] = c;
            buf_[len_] = '\0';
        }
        return *this;
    }
    Text& operator+=(std::string_view s) { return append(s); }
    Text& operator+=(const char* s) { return append(std::string_view(s)); }
    template <std::size_t M>
    Text& operator+=(const Text<M>& other) {
        return append(other.view());
    }
    Text& operator+=(char c) { return push_back(c); }

    // Keeps the first n characters (no-op when the text is shorter).
    void cut(std::size_t n) {
        if (n < len_) {
            len_ = n;
            buf_[len_] = '\0';
        }
    }
    void clear() { cut(0); }
    // Removes count characters from pos (0-based); clamps at the end.
    void erase(std::size_t pos, std::size_t count = std::string_view::npos) {
        if (pos >= len_) return;
        count = std::min(count, len_ - pos);
        std::memmove(buf_ + pos, buf_ + pos + count, len_ - pos - count);
        len_ -= count;
        buf_[len_] = '\0';
    }
    // Inserts s at pos; whatever passes the capacity is cut off the end.
    void insert(std::size_t pos, std::string_view s) {
        pos = std::min(pos, len_);
        std::string tail(view().substr(pos));
        cut(pos);
        append(s);
        append(tail);
    }

    std::size_t size() const { return len_; }
    std::size_t length() const { return len_; }
    bool empty() const { return len_ == 0; }
    bool full() const { return len_ == N; }

    char operator[](std::size_t i) const { return buf_[i]; }
    char& operator[](std::size_t i) { return buf_[i]; }
    unsigned char byte(std::size_t i) const { return static_cast<unsigned char>(buf_[i]); }
    char front() const { return len_ ? buf_[0] : '\0'; }
    char back() const { return len_ ? buf_[len_ - 1] : '\0'; }

    std::string_view view() const { return std::string_view(buf_, len_); }
    operator std::string_view() const { return view(); }
    const char* c_str() const { return buf_; }
    const char* data() const { return buf_; }
    char* data() { return buf_; }
    std::string str() const { return std::string(buf_, len_); }

    bool starts_with(std::string_view s) const { return view().starts_with(s); }
    bool ends_with(std::string_view s) const { return view().ends_with(s); }
    std::size_t find(std::string_view s, std::size_t from = 0) const {
        return view().find(s, from);
    }
    std::size_t find(char c, std::size_t from = 0) const { return view().find(c, from); }

    friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
    template <std::size_t M>
    friend bool operator==(const Text& a, const Text<M>& b) {
        return a.view() == b.view();
    }

private:
    // An empty text; a global made at build time has its whole buffer defined.
    constexpr void begin() {
        if (std::is_constant_evaluated())
            std::fill_n(buf_, N + 1, '\0');
        else
            buf_[0] = '\0';
    }

    std::size_t len_ = 0;
    char buf_[N + 1];  // buf_[len_] is '\0'; what lies past it is never read
};

using Text255 = Text<255>;
using PathText = Text<path_capacity>;

}  // namespace zorvane
