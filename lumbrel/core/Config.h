// The settings store: a text file of keys and values ("lumbrel.conf" in the
// user's local data folder), one store per process.  Owns its wxFileConfig;
// calls nothing of the program.  Nothing at start-up uses it: the database
// directory and credentials come from the environment and the column widths
// live in the database.
//
// Keys are paths with "/" between section names and the entry name.  A
// read falls back to the enclosing sections: a/b/c is looked up as a/b/c,
// then a/c, then c, and the first one found wins.  Typed values are kept as
// text in the C locale: whole numbers in decimal, real numbers with six
// significant digits ("%g"), truth values as "1" and "0", lists joined with
// "," (an element holding "," reads back as several).
#pragma once

#include <memory>

#include <wx/arrstr.h>
#include <wx/string.h>

class wxFileConfig;

class Config {
public:
    // The process's store, made on the first call (creating the settings
    // folder when it is missing) and destroyed at process exit.
    static Config& Get();

    // A store over the given file; Get() makes the one over the settings file.
    explicit Config(const wxString& fileName);
    virtual ~Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // Whether the file holds exactly that entry (no fallback).
    virtual bool HasValue(const wxString& key) const;
    // Reads the text of the key or of the nearest enclosing section's entry;
    // false, and value unchanged, when none is there.
    virtual bool ReadValue(const wxString& key, wxString& value) const;
    // Writes the value and at once writes the file out; false when either
    // failed.
    virtual bool WriteValue(const wxString& key, const wxString& value);

    // Each returns whether a value was found and converted; the target is
    // left unchanged otherwise.  ReadBool gives true exactly for "1" (any
    // other text found gives false and counts as found); ReadList empties
    // the list and appends the non-empty pieces between commas.
    bool ReadInt(const wxString& key, int& value) const;
    bool ReadDouble(const wxString& key, double& value) const;
    bool ReadBool(const wxString& key, bool& value) const;
    bool ReadList(const wxString& key, wxArrayString& values) const;

    bool WriteInt(const wxString& key, int value);
    bool WriteDouble(const wxString& key, double value);
    bool WriteBool(const wxString& key, bool value);
    bool WriteList(const wxString& key, const wxArrayString& values);

    // The user's local data folder of the program, ending in "/".
    static wxString GetConfigDirectory();
    // The program's data folder, ending in "/".
    static wxString GetDataDirectory();

private:
    std::unique_ptr<wxFileConfig> m_file;
};
