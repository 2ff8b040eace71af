// The online update check: the query to the maker's update server, its answer, and the
// settings of the maker's update services.
#pragma once

#include <QString>

// Settings of the update services (profile section "Workspace"), each with the maker's value
// as its default.
QString GetUpdateServerAddress();     // "Update Server": scheme, host and leading path, ending in "/"
QString GetSetupDownloadAddress();    // "Setup Download": the setup program's address
QString GetTrustedCertificatePath();  // "Update Certificate": PEM file of the trusted certificate(s)
QString GetExpectedPublisher();       // "Update Publisher": common name of the setup program's signer

// Fetches the text behind `url` through a temporary file; with `addCacheBreaker` the address
// gets "&RND=" or "?RND=" and the tick count. True when the download succeeded (content = the
// text, UTF-8 decoded); false with an empty content and one error-log line otherwise.
bool ReadServerContent(const QString& url, bool addCacheBreaker, QString& content);

// The update query's address without the cache breaker.
QString GetUpdateQueryAddress();

// The update server's reply, "" when it cannot be fetched.
QString QueryUpdateServer();

// Asks the update server and shows its answer. True when an update is offered and the user
// answered Yes.
bool CheckForUpdate(bool interactive);
