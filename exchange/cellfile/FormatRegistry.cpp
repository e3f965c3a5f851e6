// The formats the library knows, in the order a file's content is tried against them. A
// format that is written but not read has no probe; one that is read but not written has no
// writer.
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "exchange/cellfile/CellFormat.h"
#include "platform/TextCase.h"
#include "platform/WholeFile.h"

namespace cellfile {

const std::vector<ACellFormat>& Formats() {
    static const std::vector<ACellFormat> formats = {
        {"BIFF", ProbeBiff, MakeBiffReader, nullptr},
        {"XLS", ProbeXls, MakeXlsReader, nullptr},
        {"DBF", ProbeDbf, MakeDbfReader, nullptr},
        {"WK", ProbeLotus, MakeLotusReader, nullptr},
        {"DIF", ProbeDif, MakeDifReader, MakeDifWriter},
        {"SYLK", ProbeSylk, MakeSylkReader, MakeSylkWriter},
        // Written only: each is read by the reader of its family above.
        {"DBF4", nullptr, nullptr, MakeDbfWriter},
        {"WKS", nullptr, nullptr, MakeWksWriter},
        {"WK1", nullptr, nullptr, MakeWk1Writer},
        {"WR1", nullptr, nullptr, MakeWr1Writer},
        {"WKQ", nullptr, nullptr, MakeWkqWriter},
        {"WK3", nullptr, nullptr, MakeWk3Writer},
        {"WK4", nullptr, nullptr, MakeWk4Writer},
        {"XLS2", nullptr, nullptr, MakeXls2Writer},
        {"XLS3", nullptr, nullptr, MakeXls3Writer},
        {"XLS4", nullptr, nullptr, MakeXls4Writer},
        {"XLS5", nullptr, nullptr, MakeXls5Writer},
    };
    return formats;
}

namespace {

std::string LowerExtension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return ext;
}

}  // namespace

std::unique_ptr<ACellReader> OpenReader(const std::string& path) {
    // Only a regular file is read, and looking at it never waits (a fifo, a device).
    std::string head(512, '\0');
    {
        MReadFile file;
        if (file.Open(path) != MReadResult::kRead) return nullptr;
        const ssize_t got = ::pread(file.Descriptor(), head.data(), head.size(), 0);
        head.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    const std::string ext = LowerExtension(path);

    std::vector<const ACellFormat*> maybe;
    for (const ACellFormat& format : Formats()) {
        if (!format.probe || !format.makeReader) continue;
        AProbe answer = format.probe(head, ext);
        if (answer == AProbe::kYes) {
            std::unique_ptr<ACellReader> reader = format.makeReader();
            if (reader && reader->Open(path)) return reader;
        } else if (answer == AProbe::kMaybe) {
            maybe.push_back(&format);
        }
    }
    for (const ACellFormat* format : maybe) {
        std::unique_ptr<ACellReader> reader = format->makeReader();
        if (reader && reader->Open(path)) return reader;
    }
    return nullptr;
}

std::unique_ptr<ACellWriter> MakeWriter(std::string_view formatName) {
    for (const ACellFormat& format : Formats()) {
        if (format.makeWriter && Utf8CompareNoCase(format.name, formatName) == 0) return format.makeWriter();
    }
    return nullptr;
}

}  // namespace cellfile
