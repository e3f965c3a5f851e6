// The formats the library knows, in the order a file's content is tried against them. A
// format that is written but not read has no probe; one that is read but not written has no
// writer. The export side adds its writers here.
#include <algorithm>
#include <cstdio>

#include "exchange/cellfile/CellFormat.h"
#include "platform/TextCase.h"

namespace cellfile {

const std::vector<ACellFormat>& Formats() {
    static const std::vector<ACellFormat> formats = {
        {"BIFF", ProbeBiff, MakeBiffReader, nullptr},
        {"XLS", ProbeXls, MakeXlsReader, nullptr},
        {"DBF", ProbeDbf, MakeDbfReader, nullptr},
        {"WK", ProbeLotus, MakeLotusReader, nullptr},
        {"DIF", ProbeDif, MakeDifReader, nullptr},
        {"SYLK", ProbeSylk, MakeSylkReader, nullptr},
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
    std::string head(512, '\0');
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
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
