// Feeds random INI texts to the reader that takes the administrator password
// as written on its line. Run by hand in a sanitizer build:
//   cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
//         -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
//   cmake --build build-asan --target bench_store_inifuzz
//   build-asan/bench/bench_store_inifuzz [inputs] [file...]
// Files named on the command line are read once each first (inputs that once
// failed); a failing random input is written to inifuzz-failure-<n>.ini.
#include "store/configuration.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>
#include <cstdio>

namespace {

const QByteArray alphabet = QByteArrayLiteral("ab Z9=;,\"\\[]/#@%\t\r\n\xef\xbb\xbf\xd0\xbf\x80\xff\x00");

QByteArray randomBytes(QRandomGenerator &random, int maxLength)
{
    QByteArray bytes;
    const int length = random.bounded(maxLength + 1);
    for (int i = 0; i < length; ++i)
        bytes += alphabet.at(random.bounded(alphabet.size()));
    return bytes;
}

// Pieces an INI file is made of, glued with random bytes in between.
QByteArray randomIni(QRandomGenerator &random)
{
    static const QList<QByteArray> pieces = {"[Configuration]\n", "[General]\n", "[Configuration\\Access]\n",
                                             "Access\\AdminPassword=", "AdminPassword=", "Access/AdminPassword =",
                                             "\"", "\\\"", "\\\\", "; note\n", "\n", "[", "]", "="};
    QByteArray text;
    const int parts = random.bounded(12);
    for (int i = 0; i < parts; ++i) {
        text += pieces.at(random.bounded(pieces.size()));
        text += randomBytes(random, 6);
    }
    return text;
}

// A printable password without blanks at its ends and not in quotes, which
// must come back exactly as written.
QByteArray plainPassword(QRandomGenerator &random)
{
    static const QByteArray printable = QByteArrayLiteral("abcXYZ019 ,;=@#[]\\/%&'\"!?");
    QByteArray password;
    const int length = 1 + random.bounded(16);
    for (int i = 0; i < length; ++i)
        password += printable.at(random.bounded(printable.size()));
    password = password.trimmed();
    if (password.isEmpty() || password.startsWith('"'))
        password.prepend('x');
    return password;
}

bool check(const QByteArray &content, const QByteArray *expected)
{
    QString value;
    const bool found = iniValueAsWritten(content, adminPasswordKey, value);
    if (found && value.size() > content.size())
        return false;
    if (expected)
        return found && value == QString::fromUtf8(*expected);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QTextStream out(stdout);
    qint64 inputs = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    if (inputs <= 0)
        inputs = 1000000;

    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        QFile file(QString::fromLocal8Bit(argv[i]));
        if (!file.open(QIODevice::ReadOnly) || !check(file.readAll(), nullptr)) {
            out << "failed: " << argv[i] << '\n';
            ++failures;
        }
    }

    QRandomGenerator random(20240611);
    QElapsedTimer timer;
    timer.start();
    for (qint64 n = 0; n < inputs; ++n) {
        QByteArray content = randomIni(random);
        QByteArray password;
        const bool known = random.bounded(2) == 0;
        if (known) {
            password = plainPassword(random);
            content += "\n[Configuration]\nAccess\\AdminPassword=" + password + "\n";
        }
        if (!check(content, known ? &password : nullptr)) {
            QFile failed(QStringLiteral("inifuzz-failure-%1.ini").arg(++failures));
            if (failed.open(QIODevice::WriteOnly))
                failed.write(content);
        }
    }
    out << "ini password reader " << inputs << " inputs: " << timer.elapsed() << " ms, " << failures
        << " failures\n";
    return failures == 0 ? 0 : 1;
}
