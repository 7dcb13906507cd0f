#pragma once

#include <functional>
#include <map>
#include <string>

// Header names compare without regard to case.
struct HeaderNameLess
{
    bool operator()(const std::string &left, const std::string &right) const;
};
using HttpHeaders = std::multimap<std::string, std::string, HeaderNameLess>;

// One request as the handlers see it: the method as sent, the path as sent (still
// percent-encoded: the router decodes each segment), the decoded query parameters, the headers
// and the whole body (at most HttpServer::maxBodyBytes).
struct HttpRequest
{
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> params;
    HttpHeaders headers;
    std::string body;

    // The first value of the header, or an empty text.
    std::string header(const std::string &name) const;
    bool hasParam(const std::string &name) const;
    // The first value of the query parameter, or an empty text.
    std::string param(const std::string &name) const;
};

// The body of an answer written as it is produced, for an answer too large to hold at once:
// each call gives the next piece, of at most HttpServer::streamPieceBytes, and an empty text
// after the last. Called on a worker, one call at a time, and no more once the connection is
// gone. A throw ends the answer by cutting the connection off: its status has already left.
using BodyStream = std::function<std::string()>;

// The answer a handler fills in: a whole body, or a stream.
struct HttpResponse
{
    int status = 200;
    HttpHeaders headers;
    std::string body;
    std::string contentType;
    BodyStream stream;

    // Replaces every value of the header.
    void setHeader(const std::string &name, const std::string &value);
    void setContent(std::string content, std::string type);
    void setStream(BodyStream pieces, std::string type);
};
