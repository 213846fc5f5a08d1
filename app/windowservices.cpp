#include "app/windowservices.h"

#include "settings/keychain/keychainstore.h"

#include <QtGlobal>

#if defined(Q_OS_MACOS) || defined(Q_OS_WIN)
#include <QNetworkProxyFactory>
#include <QUrl>
#endif

CredentialStore &windowCredentialStore() {
  if (CredentialStore *store = credentialStoreForTests())
    return *store;
  static KeychainStore platformStore;
  return platformStore;
}

TransportOptions windowTransportOptions([[maybe_unused]] const std::string &address,
                                        const ConnectionSettings &connection, const std::string &keyPassphrase) {
  TransportOptions options;
#if defined(Q_OS_MACOS) || defined(Q_OS_WIN)
  const auto proxies =
      QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl(QString::fromStdString(address))));
  for (const QNetworkProxy &proxy : proxies) {
    if (proxy.type() == QNetworkProxy::HttpProxy) {
      options.proxy = QStringLiteral("http://%1:%2").arg(proxy.hostName()).arg(proxy.port()).toStdString();
      break;
    }
  }
#endif
  options.caFile = connection.caFile;
  options.clientCertFile = connection.clientCertFile;
  options.clientKeyFile = connection.clientKeyFile;
  options.clientKeyPassphrase = keyPassphrase;
  options.maxReplyBytes = static_cast<size_t>(connection.maxReplyMb) << 20;
  // Without "zamansiniri" the window sets no whole-exchange limit: its user sees the wait and can
  // cancel it, and the idle limit still ends a server that went silent.
  options.deadlineMs = 1000LL * connection.timeLimitSeconds.value_or(0);
  return options;
}
