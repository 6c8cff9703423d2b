#pragma once

#include <QByteArrayView>
#include <QString>

// The system's reasons in the program's language. The C library's own texts follow the system's
// locale, not the program's language setting, and would stand inside a sentence of the
// program's; a code without words of the program's own is given by its number.

// The reason for an errno code: the program's words, else "системная ошибка N".
QString SystemErrorText(int err);

// The reason getaddrinfo gave (an EAI_* code): the program's words, else "ошибка поиска узла N";
// for EAI_SYSTEM the reason of err, the errno it left.
QString ResolverErrorText(int code, int err);

// A process as a message names it: "процесс <pid>, <command>", the command as the process named
// itself (/proc/<pid>/comm or stat), its control characters replaced.
QString ProcessText(qint64 pid, QByteArrayView command);
