#pragma once
// Registry values: one value of the registry store named by a key path (a root name such as
// HKEY_LOCAL_MACHINE, then sub keys after backslashes) and a value name (empty = the key's
// default value). MRegistryString reads it once as text, with a default, and writes it;
// MRegistryInt keeps a number as decimal text.
// A root name that is not one of the predefined ones (exact spelling) makes the object
// invalid: it reads only its default and writes nothing.
#include <cstdint>
#include <string>

#include "foundation/MString.h"

class MRegistryValue {
public:
    MRegistryValue(const char* keyPath, const char* valueName, const char* defaultText);
    virtual ~MRegistryValue();
    MRegistryValue(const MRegistryValue&) = delete;
    MRegistryValue& operator=(const MRegistryValue&) = delete;

    // Forgets what was read: the text (empty for null) is the value until the next read.
    void SetDefault(const char* text);
    // Deletes the value from the store; false when invalid, when the key does not exist or the
    // deletion fails.
    bool Delete();

    bool IsValid() const { return m_valid; }
    bool IsHeld() const { return m_held; }
    const std::string& GetRootName() const { return m_root; }
    const std::string& GetSubKey() const { return m_subKey; }
    const std::string& GetValueName() const { return m_valueName; }

protected:
    void SplitKeyPath(const std::string& keyPath);
    // Reads the value when valid and not held; a value that is missing leaves it unchanged.
    void Read();
    bool WriteText(const char* text);
    std::string KeyPath() const;

    bool m_held = false;
    std::string m_subKey;
    std::string m_valueName;
    std::string m_root;
    bool m_valid = false;
    MString m_value;
};

class MRegistryString : public MRegistryValue {
public:
    // Key path and value name from the string table (id 0 = empty) or given as text; the
    // value is read at once.
    MRegistryString(int keyPathId, int valueNameId, const char* defaultText);
    MRegistryString(int keyPathId, const char* valueName, const char* defaultText);
    MRegistryString(const char* keyPath, const char* valueName, const char* defaultText);
    ~MRegistryString() override;

    // The text; read first when not held; the default when the value is missing.
    const MString& Get();
    int GetLength() { return Get().GetLength(); }
    // Stores the text; on success it becomes the held value.
    bool Write(const char* text);
    MRegistryString& Set(const char* text) {
        Write(text);
        return *this;
    }
    MRegistryString& operator=(const char* text) { return Set(text); }
};

class MRegistryInt : public MRegistryValue {
public:
    MRegistryInt(int keyPathId, const char* valueName, int32_t defaultValue);
    MRegistryInt(const char* keyPath, const char* valueName, int32_t defaultValue);
    ~MRegistryInt() override;

    // The text read as a decimal number.
    int32_t GetInt();
    bool SetInt(int32_t value);
};
