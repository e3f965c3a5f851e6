#pragma once
// The "TimeStrings" table of the date and time library: 111 texts (month and weekday names,
// ordinal suffixes, unit words, default formats, time-zone names, the library's error texts)
// kept as one compiled-in image with the layout the library checks before use:
//   magic 0x7FFFFFFF, count 111 (32-bit little-endian words), 111 pairs of (length, offset into
//   the pool), then the pool of texts without terminators, padded with zeros to 2,044 bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace timestrings {

inline constexpr uint32_t kMagic = 0x7FFFFFFF;
inline constexpr uint32_t kCount = 111;
inline constexpr size_t kImageSize = 2044;

// Indexes of the groups the library reads.
inline constexpr int kLongMonth = 0;      // + month - 1
inline constexpr int kShortMonth = 12;    // + month - 1
inline constexpr int kLongWeekday = 24;   // + weekday (0 = Sunday)
inline constexpr int kShortWeekday = 31;  // + weekday
inline constexpr int kSuffixSt = 39;      // "st", "nd", "rd", "th"
inline constexpr int kAm = 62;
inline constexpr int kPm = 63;
inline constexpr int kZoneGmt = 80;       // + zone (whole hours west of Greenwich)
inline constexpr int kLibraryName = 92;
inline constexpr int kErrorBase = 93;     // + error code

// The compiled-in image.
const unsigned char* Image();

// A view of a table image. Valid() is false when the header is not the expected one; Text()
// of an index outside the table, or of an invalid image, is empty.
class Table {
public:
    Table(const unsigned char* image, size_t size);
    bool Valid() const { return m_valid; }
    std::string_view Text(int index) const;

private:
    const unsigned char* m_image;
    size_t m_size;
    bool m_valid;
};

}  // namespace timestrings
