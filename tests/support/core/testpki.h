#pragma once

#include <QString>
#include <QTemporaryDir>

// Certificates for one test, made with the openssl command in a temporary folder: an authority
// "<name>.pem"/"<name>.key", server certificates for given names, client certificates. EC keys, valid
// for two days.
class TestPki {
public:
  bool isValid() const { return folder.isValid(); }
  QString path(const QString &file) const { return folder.filePath(file); }

  bool makeAuthority(const QString &name);
  // altNames as openssl writes them, e.g. "IP:127.0.0.1,DNS:localhost"; issued by "ca".
  bool makeServerCert(const QString &name, const QString &altNames);
  // Issued by authority; the key is encrypted when a passphrase is given.
  bool makeClientCert(const QString &name, const QString &authority, const QString &passphrase = {});

private:
  bool openssl(const QStringList &arguments);
  bool writeExtensions(const QString &name, const QByteArray &text);
  QTemporaryDir folder;
};
