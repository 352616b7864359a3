#pragma once

#include "runtime/ILogOutputter.h"

// Appends every line to a file. The file is opened and closed for each line,
// so it may be moved or deleted between lines. When a line makes the file
// larger than 1 MiB, the file is moved to its name with ".1" appended,
// replacing the older one, and the next line starts a new file.
//
// A file that cannot be opened loses only its own copy of the line: write()
// still lets the line continue to the outputters behind it (the console), and
// the next line tries the file again.
class FileLogOutputter : public ILogOutputter
{
public:
  static const qint64 kMaxFileSize = 1024 * 1024;

  explicit FileLogOutputter(const QString &path);

  void open(const QString &title) override;
  void close() override;
  bool write(LogLevel::Level level, const QString &message) override;

private:
  void rotate(qint64 size) const;

  QString m_path;
};
