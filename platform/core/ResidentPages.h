#pragma once
// The pages of a program's read-only file mappings (library code and constants, fonts)
// handed back to the kernel. A start touches many pages it never needs again: the
// dynamic linker's work on every library, constructors, the first paint, and with each
// touch the kernel maps the file's neighbouring pages as well. Handed back
// (MADV_PAGEOUT), a page that no other process maps leaves memory, and one that is
// needed again is read back at its next touch, from the page cache or the disk.
#include <QString>
#include <functional>

// Hands back the pages of every read-only mapping of a file whose path `release`
// accepts. Returns how many mappings the kernel took the advice for; -1 when it does
// not know it (a kernel before Linux 5.4), with nothing handed back.
int ReleaseFilePages(const std::function<bool(const QString& path)>& release);

// The process's resident memory in kilobytes (/proc/self/statm); -1 when unreadable.
qint64 ResidentKb();
