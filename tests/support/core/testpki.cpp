/*
 * Builds a small certificate chain by running the openssl command in the temporary folder. An
 * authority has to be made first, because the other certificates are signed with its .pem and .key
 * files; server certificates need one named "ca". For those, the extensions are written, then a
 * key and a request are made, then the request is signed, and the first step that fails ends the
 * chain with false.
 */
#include "tests/support/core/testpki.h"

#include "tests/support/core/processrunner.h"

#include <QDebug>
#include <QFile>

bool TestPki::openssl(const QStringList &arguments) {
  ProcessRunner runner(QStringLiteral("openssl"), arguments);
  // Lets the commands name their files without a path, such as "ca.pem".
  runner.setWorkingDirectory(folder.path());
  const ProcessOutcome outcome = runner.run(60000);
  // A missing openssl, a timeout and a crash leave exitCode at -1, so this one check covers them
  // too, and err then ends with the reason.
  if (outcome.exitCode != 0) {
    qWarning() << "openssl" << arguments << outcome.err;
    return false;
  }
  return true;
}

bool TestPki::writeExtensions(const QString &name, const QByteArray &text) {
  QFile ext(path(name + ".ext"));
  if (!ext.open(QIODevice::WriteOnly))
    return false;
  // A short write counts as failure, so openssl is not run on half a file.
  return ext.write(text) == text.size();
}

bool TestPki::makeAuthority(const QString &name) {
  return openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                  name + ".key", "-out", name + ".pem", "-days", "2", "-subj", "/CN=OrvWS " + name, "-addext",
                  "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"});
}

bool TestPki::makeServerCert(const QString &name, const QString &altNames) {
  return writeExtensions(
             name,
             ("subjectAltName=" + altNames + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n").toUtf8()) &&
         openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                  name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name}) &&
         openssl({"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                  name + ".pem", "-days", "2", "-extfile", name + ".ext"});
}

bool TestPki::makeClientCert(const QString &name, const QString &authority, const QString &passphrase) {
  QStringList request{"req",        "-newkey",     "ec",   "-pkeyopt",    "ec_paramgen_curve:prime256v1",
                      "-keyout",    name + ".key", "-out", name + ".csr", "-subj",
                      "/CN=" + name};
  // One of the two must be given, or openssl would stop to ask for a passphrase.
  request += passphrase.isEmpty() ? QStringList{"-nodes"} : QStringList{"-passout", "pass:" + passphrase};
  return writeExtensions(name, "basicConstraints=CA:FALSE\nextendedKeyUsage=clientAuth\n") && openssl(request) &&
         openssl({"x509", "-req", "-in", name + ".csr", "-CA", authority + ".pem", "-CAkey", authority + ".key",
                  "-CAcreateserial", "-out", name + ".pem", "-days", "2", "-extfile", name + ".ext"});
}
