#pragma once
// Settings of the two documents, kept in the INI file "quelmarin.ini" beside
// the program (carpetaprograma):
//
//   [documentos]
//   cuentaboleta=00003200012345      ; payee account as the payment code carries it, 14 digits
//   cuentacorriente=0320-0012345     ; the same account as the documents print it
//   logo=                            ; picture file of the logo; relative to the program's folder
//
// A key that is missing takes its default, and so does every key while the
// file, or its section, is missing. The values are used as stored: a
// cuentaboleta that is not 14 digits is never padded or cut. The file is
// read as the program reads every file (a regular file only, never waited
// on), in UTF-8, in the ANSI code page, or in UTF-16 with a byte order mark
// (as Windows editors save "Unicode"), and as the plain INI text a person
// writes: "[section]" lines, "key=value" lines, ";" comments (also after a
// value), double quotes around a value that holds a ";". Section and key
// names are read whatever their letter case, as Windows reads them; a value
// is the text written, never decoded further. problem() tells when the
// documents must not use the file: a key of [documentos] that the program
// does not know (a misspelt one) is such a case. A setter changes only the
// line of its key (or adds it) and leaves the rest of the file as written,
// in the file's own encoding.
#include <QHash>
#include <QString>

class DocumentSettings
{
public:
    static inline const QString defaultCuentaboleta = QStringLiteral("00003200012345");
    static inline const QString defaultCuentacorriente = QStringLiteral("0320-0012345");
    static inline const QString defaultLogo = QString(); // no logo

    // The program's settings file, or the one set with useFileForTests.
    DocumentSettings();
    // A given INI file.
    explicit DocumentSettings(const QString &file);

    // "quelmarin.ini" in carpetaprograma (the program's folder when that is
    // not known yet), unless useFileForTests has set another file.
    static QString programFile();
    // Makes every DocumentSettings() read and write the given file; an empty
    // text goes back to the program's file.
    static void useFileForTests(const QString &file);

    QString file() const { return file_; }

    QString cuentaboleta() const;
    QString cuentacorriente() const;
    // The logo's file as stored (empty: no logo) ...
    QString logo() const;
    // ... and as a path to open: a relative one is taken from the program's
    // folder. Empty when there is no logo.
    QString logoFile() const;

    // Why no document may be issued with these settings, in a sentence that
    // names the file and, for a value, its key: the file exists but cannot
    // be read or is damaged (a line of no INI form among them), [documentos]
    // holds a key the program does not know, cuentaboleta is not an account
    // of 14 digits, or cuentacorriente is not an account number. Empty when
    // they can be used.
    QString problem() const;

    // Each setter writes the file at once; false when it could not be
    // written, or when the file exists but cannot be read or is damaged (it
    // is then left as it is).
    bool setCuentaboleta(const QString &value);
    bool setCuentacorriente(const QString &value);
    bool setLogo(const QString &value);

private:
    // The keys of [documentos] (in the program's letter case) and their
    // values as read, the first key there that the program does not know
    // (as written), or why the file could not be read.
    struct Contents
    {
        QString unreadable;
        QHash<QString, QString> values;
        QString unknownKey;
    };
    Contents read() const;
    QString value(const QString &key, const QString &fallback) const;
    bool setValue(const QString &key, const QString &value);

    QString file_;
};
