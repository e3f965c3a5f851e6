/*
 * Builds one read-only byte image from a list of texts while compiling, and reads texts back out
 * of such an image by index. BuildImage writes a header, one length and offset pair per text, and
 * then the characters; Image() hands out the result. Table checks the header once, in its
 * constructor, and Text relies on that check before it touches the pairs. Writer and reader share
 * no layout type, so a change to the positions used in BuildImage must be matched in Text.
 */
#include "resources/TimeStrings.h"

#include <array>
#include <string_view>

namespace timestrings {
namespace {

// A text's position here is its index, so the group constants in the header depend on this order.
// Equal texts are not merged: "May" stands at 4 as a long month and at 16 (12 + 4) as a short one,
// each with its own characters in the pool.
constexpr std::string_view kTexts[kCount] = {
    "January", "February", "March", "April", "May", "June", "July", "August", "September",
    "October", "November", "December",
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec",
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
    "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat",
    ",", "st", "nd", "rd", "th",
    "of", "the", "of the", "last", "the last",
    "seconds", "minutes", "hours", "days", "weeks", "months", "years",
    "second", "minute", "hour", "day", "week", "month", "year",
    "AM", "PM",
    "%h:%ln", "%h:%ln:%ls", "%m/%d/%y", "%lM %d, %ly",
    "GMT+12", "GMT+11", "GMT+10", "GMT+9", "GMT+8", "GMT+7", "GMT+6", "GMT+5", "GMT+4",
    "GMT+3", "GMT+2", "GMT+1",
    "GMT", "GMT-1", "GMT-2", "GMT-3", "Atlantic", "Eastern", "Central", "Mountain", "Pacific",
    "Yukon", "Hawaii", "Bering",
    "Calendar Time Library",
    "Invalid second parameter: %ld.",
    "Invalid minute parameter: %ld.",
    "Invalid hour parameter: %ld.",
    "Invalid day parameter: %ld.",
    "Invalid week parameter: %ld.",
    "Invalid month parameter: %ld.",
    "Invalid year parameter: %ld.",
    "Invalid weekday parameter: %ld.",
    "Invalid time zone parameter: %ld.",
    "Invalid time unit parameter: %ld.",
    "Invalid format directive: %%%c.",
    "Invalid pointer parameter: %p.",
    "Format buffer overflow after %ld characters.",
    "Conflicting target date added to RelTime object %p.",
    "The value %ld overflowed week or day count when adding two RelTime objects.",
    "Assertion failure in Calendar Time Library:\n\r%.*s",
    "Internal error in Calendar Time Library: %ld.",
    "Failure to initialize Calendar Time Library.",
};

constexpr size_t kPoolStart = 8 + 8 * kCount;

constexpr size_t PoolSize() {
    size_t n = 0;
    for (auto t : kTexts) n += t.size();
    return n;
}
// The table's texts are fixed; a typo in one of them changes the pool and stops the build.
static_assert(kPoolStart == 896);
static_assert(PoolSize() == 1145);
// 896 + 1145 = 2041, so three bytes of padding bring the image to 2044.
static_assert(kPoolStart + PoolSize() + 3 == kImageSize);

constexpr void PutWord(std::array<unsigned char, kImageSize>& a, size_t at, uint32_t v) {
    a[at] = static_cast<unsigned char>(v & 0xFF);
    a[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
    a[at + 2] = static_cast<unsigned char>((v >> 16) & 0xFF);
    a[at + 3] = static_cast<unsigned char>((v >> 24) & 0xFF);
}

constexpr std::array<unsigned char, kImageSize> BuildImage() {
    // The zero fill supplies the padding, since the loop below stops at the last character.
    std::array<unsigned char, kImageSize> a{};
    PutWord(a, 0, kMagic);
    PutWord(a, 4, kCount);
    uint32_t offset = 0;
    for (size_t i = 0; i < kCount; ++i) {
        PutWord(a, 8 + 8 * i, static_cast<uint32_t>(kTexts[i].size()));
        // The offset counts from the start of the pool, not of the image. "January" gets length 7
        // and offset 0, so "February" gets length 8 and offset 7, stored at bytes 16 and 20.
        PutWord(a, 12 + 8 * i, offset);
        for (char c : kTexts[i]) a[kPoolStart + offset++] = static_cast<unsigned char>(c);
    }
    return a;
}

constexpr std::array<unsigned char, kImageSize> kImage = BuildImage();

uint32_t GetWord(const unsigned char* p) {
    // Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would
    // not fit a signed int. Going byte by byte also works at any alignment and host byte order.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

const unsigned char* Image() { return kImage.data(); }

Table::Table(const unsigned char* image, size_t size) : m_image(image), m_size(size), m_valid(false) {
    // The order matters: null and size are tested before GetWord reads the header. The pairs
    // themselves are not checked here but in Text, one at a time.
    if (image && size >= 8 + 8 * kCount && GetWord(image) == kMagic && GetWord(image + 4) == kCount)
        m_valid = true;
}

// The view points into the image and has no terminator, so the image must outlive it and callers
// must use its length.
std::string_view Table::Text(int index) const {
    if (!m_valid || index < 0 || index >= static_cast<int>(kCount)) return {};
    uint32_t len = GetWord(m_image + 8 + 8 * index);
    uint32_t off = GetWord(m_image + 12 + 8 * index);
    size_t pool = 8 + 8 * size_t(kCount);
    // The subtraction cannot wrap, because a valid table has at least the 896 bytes before the
    // pool.
    if (size_t(off) + len > m_size - pool) return {};
    return std::string_view(reinterpret_cast<const char*>(m_image + pool + off), len);
}

}  // namespace timestrings
