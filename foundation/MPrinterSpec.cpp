/*
 * Cuts one comma-separated printer text, given directly or fetched through MProfileString, into
 * three trimmed parts that stay in the object until the next parse.
 */
#include "foundation/MPrinterSpec.h"

#include "foundation/MProfile.h"
#include "foundation/MStringArray.h"

bool MPrinterSpec::ParseSpec(const char* spec) {
    m_device = "";
    m_driver = "";
    m_port = "";
    if (spec == nullptr || *spec == 0) return false;
    MStringArray fields;
    fields.SplitQuotedFields(spec, ',', false);
    MString* parts[3] = {&m_device, &m_driver, &m_port};
    for (int i = 0; i < 3; ++i) {
        if (const MString* f = fields.GetStringAt(i)) {
            *parts[i] = *f;
            parts[i]->TrimLeft(' ');
            parts[i]->TrimRight(' ');
        }
    }
    // A text of one blank gets here too, so true does not promise a device name.
    return true;
}

bool MPrinterSpec::ParseFromProfile(MIniFile* file, int sectionId, int keyId) {
    MProfileString spec(file, sectionId, keyId, "");
    return ParseSpec(spec.Get().GetText());
}
