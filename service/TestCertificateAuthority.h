#pragma once

#include <string>

namespace refservice
{
    /**
        A private certificate authority for running the service over HTTPS in tests and on a
        developer's machine: made afresh where it is wanted, never kept in the repository.

        It signs one server certificate, for 127.0.0.1 and localhost, and is then thrown
        away: its key is never written, so nothing else can ever be signed by it, and a
        client told to trust its certificate trusts that one server certificate only.
    */
    class TestCertificateAuthority
    {
    public:
        /** The PEM files of one authority in a folder. */
        struct Files
        {
            /** The authority's certificate: what a client is told to trust. */
            std::string authorityCertificate;

            /** The server's certificate and its private key, for ReferenceService::Options::tls. */
            std::string serverCertificate;
            std::string serverKey;

            /** The names the files have in that folder. */
            static Files in (const std::string& folder);

            bool allExist() const;
        };

        /** Makes a fresh authority and server certificate and writes them into the folder
            (created with mode 0700 if missing; every file mode 0600), replacing any made
            there before. Throws std::runtime_error when a file cannot be written. */
        static Files createIn (const std::string& folder);

        /** The files in the folder when all of them are there, else createIn (folder). */
        static Files reuseOrCreateIn (const std::string& folder);
    };
}
