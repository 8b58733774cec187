/*
 * Makes a throwaway certificate authority and a server certificate signed by it, and stores them
 * as PEM files in a folder, so that an HTTPS server on the local machine can be checked by clients
 * that are told to accept that authority. createIn makes two keys, signs the authority with its
 * own key and then the server certificate with the authority's, and writes three files.
 * reuseOrCreateIn does this only when one of the files is absent. OpenSSL objects are held by
 * unique_ptr aliases, and a failed OpenSSL call ends in a std::runtime_error through check.
 */
#include "service/TestCertificateAuthority.h"

#include "service/PrivateFile.h"
#include "service/RandomText.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace refservice
{
    namespace
    {
        // The OpenSSL free function is part of the type, so the deleter holds no state and each
        // alias below frees its object with the matching function. unique_ptr skips the deleter
        // for null, so a failed allocation can go to check first.
        template <auto release>
        struct Release
        {
            template <typename Object>
            void operator() (Object* object) const
            {
                release (object);
            }
        };

        using Key = std::unique_ptr<EVP_PKEY, Release<EVP_PKEY_free>>;
        using Certificate = std::unique_ptr<X509, Release<X509_free>>;
        using Extension = std::unique_ptr<X509_EXTENSION, Release<X509_EXTENSION_free>>;
        using Number = std::unique_ptr<BIGNUM, Release<BN_free>>;
        using Memory = std::unique_ptr<BIO, Release<BIO_free>>;

        /** Long enough that a folder made for volsnap-service --https serves for a year;
            tests make theirs afresh each time. */
        constexpr long validSeconds = 365L * 24 * 60 * 60;

        /** Valid from a little before now, so a clock that is slightly behind still accepts it. */
        constexpr long backdatedSeconds = 60L * 60;

        /** Random serial numbers of this many bits, as RFC 5280 allows (at most 20 bytes). */
        constexpr int serialBits = 127;

        /** Random bytes (as hexadecimal) in the authority's name, so two authorities made on
            one machine never share a name. */
        constexpr size_t nameSuffixBytes = 4;

        constexpr const char* authorityFileName = "authority.pem";
        constexpr const char* serverCertificateFileName = "server.pem";
        constexpr const char* serverKeyFileName = "server-key.pem";

        // The argument is evaluated before the call, so the error read here is one that the failed
        // OpenSSL call queued on this thread. ERR_error_string with a null buffer returns static
        // storage, which is copied into the message at once.
        void check (bool succeeded, const std::string& what)
        {
            if (! succeeded)
                throw std::runtime_error ("cannot " + what + ": " + ERR_error_string (ERR_get_error(), nullptr));
        }

        Key newKey()
        {
            // P-256: accepted by every TLS client, and made in a millisecond (an RSA key takes far longer).
            Key key (EVP_EC_gen ("P-256"));
            check (key != nullptr, "make a key");
            return key;
        }

        // What sign needs for one certificate. The pointers are borrowed: the keys and the issuer
        // must outlive the call. For a self-signed certificate subjectKey and issuerKey are the
        // same key.
        struct Request
        {
            std::string commonName;
            EVP_PKEY* subjectKey = nullptr;

            /** Nothing for a self-signed certificate. */
            X509* issuer = nullptr;
            EVP_PKEY* issuerKey = nullptr;

            /** In this order: the authority key identifier needs the subject key identifier before it. */
            std::vector<std::pair<int, std::string>> extensions;
        };

        // Builds the certificate in a fixed order: names and public key first, as the extensions
        // are computed from them, and the signature last, as it covers everything before it.
        Certificate sign (const Request& request)
        {
            Certificate certificate (X509_new());
            check (certificate != nullptr, "make a certificate");
            auto* const made = certificate.get();

            // 127 bits fit in 16 bytes with the top bit clear, so the encoded number stays
            // positive without an extra byte.
            Number serial (BN_new());
            check (serial != nullptr && BN_rand (serial.get(), serialBits, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1
                       && BN_to_ASN1_INTEGER (serial.get(), X509_get_serialNumber (made)) != nullptr,
                   "make a serial number");

            auto* const subject = X509_get_subject_name (made);
            // The && chain also sets the order: the common name is added before the issuer name is
            // set, because a self-signed certificate copies its own subject as issuer. The three
            // numbers after the name mean: measure the text up to its terminating zero, append the
            // entry, and start a new name component.
            check (X509_set_version (made, X509_VERSION_3) == 1
                       && X509_gmtime_adj (X509_getm_notBefore (made), -backdatedSeconds) != nullptr
                       && X509_gmtime_adj (X509_getm_notAfter (made), validSeconds) != nullptr
                       && X509_set_pubkey (made, request.subjectKey) == 1
                       && X509_NAME_add_entry_by_txt (subject,
                                                      "CN",
                                                      MBSTRING_UTF8,
                                                      reinterpret_cast<const unsigned char*> (request.commonName.c_str()),
                                                      -1,
                                                      -1,
                                                      0)
                              == 1
                       && X509_set_issuer_name (made, request.issuer != nullptr ? X509_get_subject_name (request.issuer) : subject)
                              == 1,
                   "fill in a certificate");

            // The context tells "hash" which certificate's key to digest and "keyid" which issuer
            // to take the identifier from; a self-signed certificate is its own issuer.
            X509V3_CTX context;
            X509V3_set_ctx_nodb (&context);
            X509V3_set_ctx (&context, request.issuer != nullptr ? request.issuer : made, made, nullptr, nullptr, 0);

            for (const auto& [nid, value] : request.extensions)
            {
                // X509_add_ext stores a copy, so this object can be freed at the end of each
                // round.
                const Extension extension (X509V3_EXT_conf_nid (nullptr, &context, nid, value.c_str()));
                check (extension != nullptr && X509_add_ext (made, extension.get(), -1) == 1, "add the extension " + value);
            }

            // X509_sign returns the signature's size in bytes, not 1, hence the comparison with 0.
            check (X509_sign (made, request.issuerKey, EVP_sha256()) > 0, "sign a certificate");
            return certificate;
        }

        // Runs a PEM writer, which must return 1 on success, against a memory buffer. The bytes
        // belong to the buffer, so they are copied into the string before it is freed.
        template <typename Write>
        std::string pem (Write&& write)
        {
            Memory memory (BIO_new (BIO_s_mem()));
            check (memory != nullptr && write (memory.get()) == 1, "write PEM");

            char* bytes = nullptr;
            const auto size = BIO_get_mem_data (memory.get(), &bytes);
            return std::string (bytes, static_cast<size_t> (size));
        }
    }

    // Only puts the paths together; the disk is not touched.
    TestCertificateAuthority::Files TestCertificateAuthority::Files::in (const std::string& folder)
    {
        const std::filesystem::path path (folder);
        return { (path / authorityFileName).string(), (path / serverCertificateFileName).string(), (path / serverKeyFileName).string() };
    }

    bool TestCertificateAuthority::Files::allExist() const
    {
        return std::filesystem::is_regular_file (authorityCertificate) && std::filesystem::is_regular_file (serverCertificate)
               && std::filesystem::is_regular_file (serverKey);
    }

    TestCertificateAuthority::Files TestCertificateAuthority::createIn (const std::string& folder)
    {
        // The authority's key lives only until this function returns and is not written to a file,
        // so no further certificate can be signed by this authority later.
        const auto authorityKey = newKey();
        const auto serverKey = newKey();

        Request authorityRequest;
        authorityRequest.commonName = "Volsnap test authority " + RandomText::hex (nameSuffixBytes);
        authorityRequest.subjectKey = authorityKey.get();
        authorityRequest.issuerKey = authorityKey.get();
        // pathlen:0 lets this authority sign end certificates but no further authorities.
        authorityRequest.extensions = { { NID_basic_constraints, "critical,CA:TRUE,pathlen:0" },
                                        { NID_key_usage, "critical,keyCertSign,cRLSign" },
                                        { NID_subject_key_identifier, "hash" } };
        const auto authority = sign (authorityRequest);

        Request serverRequest;
        serverRequest.commonName = "127.0.0.1";
        serverRequest.subjectKey = serverKey.get();
        serverRequest.issuer = authority.get();
        serverRequest.issuerKey = authorityKey.get();
        serverRequest.extensions = { { NID_basic_constraints, "critical,CA:FALSE" },
                                     { NID_key_usage, "critical,digitalSignature" },
                                     { NID_ext_key_usage, "serverAuth" },
                                     { NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost" },
                                     { NID_subject_key_identifier, "hash" },
                                     { NID_authority_key_identifier, "keyid:always" } };
        const auto server = sign (serverRequest);

        const auto files = Files::in (folder);
        // The null cipher writes the key without a passphrase, so a server can load it unattended.
        PrivateFile::write (files.serverKey, pem ([&] (BIO* out) {
                                return PEM_write_bio_PrivateKey (out, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
                            }));
        PrivateFile::write (files.serverCertificate, pem ([&] (BIO* out) { return PEM_write_bio_X509 (out, server.get()); }));

        PrivateFile::write (files.authorityCertificate, pem ([&] (BIO* out) { return PEM_write_bio_X509 (out, authority.get()); }));
        return files;
    }

    TestCertificateAuthority::Files TestCertificateAuthority::reuseOrCreateIn (const std::string& folder)
    {
        const auto files = Files::in (folder);
        // One absent file replaces all three, since a new key would not match an old certificate.
        // Clients must then load the new authority file.
        return files.allExist() ? files : createIn (folder);
    }
}
