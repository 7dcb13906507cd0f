#include "api/http_client.h"

#include "api/failures.h"
#include "api/http_connection.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <dlfcn.h>

namespace {

// The network module's file name, beside this module's own file.
constexpr const char *networkModuleName = "network.so";

// The network module's entry, loaded on the first call; what went wrong when it cannot be.
struct NetworkModule
{
    FiscadeskOpenHttpConnection open = nullptr;
    QString failure;
};

const NetworkModule &networkModule()
{
    static const NetworkModule module = [] {
        NetworkModule loaded;
        Dl_info self{};
        if (!dladdr(reinterpret_cast<const void *>(&networkModule), &self) || !self.dli_fname) {
            loaded.failure = QStringLiteral("le dossier du programme est introuvable");
            return loaded;
        }
        const QString path = QFileInfo(QString::fromLocal8Bit(self.dli_fname))
                                 .dir()
                                 .filePath(QString::fromLatin1(networkModuleName));
        // Kept loaded for the life of the process: connections and requests run its code.
        QLibrary library(path);
        loaded.open = reinterpret_cast<FiscadeskOpenHttpConnection>(
            library.resolve(FISCADESK_OPEN_HTTP_CONNECTION_SYMBOL));
        if (!loaded.open)
            loaded.failure = library.errorString();
        return loaded;
    }();
    return module;
}

// A request that fails as soon as it is awaited.
QCoro::Task<HttpResponse> failed(TransportFailure failure)
{
    throw failure;
    co_return HttpResponse{};
}

} // namespace

HttpClient::HttpClient() = default;

HttpClient::~HttpClient() { close(); }

HttpConnection *HttpClient::connection(QString &failure) const
{
    if (m_closed) {
        failure = TransportFailure::closed().text();
        return nullptr;
    }
    if (!m_connection) {
        const NetworkModule &module = networkModule();
        if (!module.open) {
            failure = QStringLiteral("Le module réseau ne peut pas être chargé : %1.")
                          .arg(module.failure);
            return nullptr;
        }
        m_connection.reset(module.open());
    }
    return m_connection.get();
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) const
{
    QString failure;
    HttpConnection *open = connection(failure);
    return open ? open->send(std::move(request)) : failed(TransportFailure(failure));
}

QCoro::Task<HttpResponse> HttpClient::download(HttpRequest request, HttpDownload download) const
{
    QString failure;
    HttpConnection *open = connection(failure);
    return open ? open->download(std::move(request), std::move(download))
                : failed(TransportFailure(failure));
}

void HttpClient::close()
{
    m_closed = true;
    if (m_connection)
        m_connection->close();
}
