#include "model/TokenStore.h"

#if JUCE_LINUX || JUCE_BSD

 #include "net/InputLimits.h"
 #include "net/Utf8Text.h"

 #include <atomic>
 #include <cstring>
 #include <libsecret/secret.h>

namespace
{
    const juce::String keptPrefix { "secret-service:" };

    constexpr const char* settingsFileAttribute = "settings-file";
    constexpr const char* loginAttribute = "login";

    /** Items are found by the settings file they belong to (each test, and each user's
        profile, has its own) and by the login they were made for. */
    const SecretSchema& tokenSchema()
    {
        static const SecretSchema schema {
            "com.orlantech.volsnap.LoginToken",
            SECRET_SCHEMA_NONE,
            { { settingsFileAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING },
              { loginAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING },
              { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } },
            0,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr
        };
        return schema;
    }

    /** When the store may be asked again after a call that ran out of time (milliseconds of
        juce::Time::getMillisecondCounter()); shared by every instance of the process. */
    std::atomic<juce::uint32> askAgainAt { 0 };

    bool pausedAfterTimeout()
    {
        const auto until = askAgainAt.load();
        return until != 0 && static_cast<juce::int32> (until - juce::Time::getMillisecondCounter()) > 0;
    }

    /**
        One asynchronous libsecret call, waited for on a main context of this thread's own
        and cancelled when the store takes too long: libsecret's own synchronous calls would
        wait for D-Bus's 25-second timeout, or for ever for a password prompt.
    */
    class BoundedCall
    {
    public:
        BoundedCall() :
            context (g_main_context_new()),
            cancellable (g_cancellable_new())
        {
            g_main_context_push_thread_default (context);
        }

        ~BoundedCall()
        {
            if (result != nullptr)
                g_object_unref (result);

            g_main_context_pop_thread_default (context);
            g_object_unref (cancellable);
            g_main_context_unref (context);
        }

        GCancellable* getCancellable() const { return cancellable; }
        static void finished (GObject*, GAsyncResult* asyncResult, gpointer self) { static_cast<BoundedCall*> (self)->result = G_ASYNC_RESULT (g_object_ref (asyncResult)); }

        /** Runs the context until the call has finished, cancelling it once its time is up;
            the result, or null after a timeout. */
        GAsyncResult* wait()
        {
            auto* timeout = g_timeout_source_new (static_cast<guint> (InputLimits::maximumSecretStoreWaitMs));
            g_source_set_callback (timeout, cancel, cancellable, nullptr);
            g_source_attach (timeout, context);

            // A cancelled call still finishes, with G_IO_ERROR_CANCELLED.
            while (result == nullptr)
                g_main_context_iteration (context, TRUE);

            g_source_destroy (timeout);
            g_source_unref (timeout);

            if (g_cancellable_is_cancelled (cancellable))
            {
                askAgainAt = juce::Time::getMillisecondCounter() + TokenStore::unansweredPauseMs;
                DBG ("Volsnap: the Secret Service did not answer in time; the login stays in the settings file");
                return nullptr;
            }

            return result;
        }

    private:
        static gboolean cancel (gpointer cancellableToCancel)
        {
            g_cancellable_cancel (G_CANCELLABLE (cancellableToCancel));
            return G_SOURCE_REMOVE;
        }

        GMainContext* const context;
        GCancellable* const cancellable;
        GAsyncResult* result = nullptr;

        JUCE_DECLARE_NON_COPYABLE (BoundedCall)
    };

    /** Whether the call reported no error (the error, if any, is freed). */
    bool succeeded (GError* error)
    {
        if (error == nullptr)
            return true;

        DBG ("Volsnap: the Secret Service failed: " << error->message);
        g_error_free (error);
        return false;
    }

    class SecretServiceTokenStore : public TokenStore
    {
    public:
        explicit SecretServiceTokenStore (const juce::File& settingsFile) :
            path (settingsFile.getFullPathName()) {}

        std::optional<juce::String> keep (const juce::String& token) const override
        {
            // One login per settings file: whatever an earlier login left goes first.
            if (! clearAll())
                return std::nullopt;

            const auto marker = juce::Uuid().toString();
            BoundedCall call;
            secret_password_store (&tokenSchema(), SECRET_COLLECTION_DEFAULT, "Volsnap login", token.toRawUTF8(),
                                   call.getCancellable(), BoundedCall::finished, &call,
                                   settingsFileAttribute, path.toRawUTF8(), loginAttribute, marker.toRawUTF8(), nullptr);

            auto* result = call.wait();
            GError* error = nullptr;

            if (result == nullptr || ! secret_password_store_finish (result, &error) || ! succeeded (error))
                return std::nullopt;

            return keptPrefix + marker;
        }

        std::optional<juce::String> find (const juce::String& kept) const override
        {
            if (! kept.startsWith (keptPrefix) || pausedAfterTimeout())
                return std::nullopt;

            const auto marker = kept.substring (keptPrefix.length());
            BoundedCall call;
            secret_password_lookup (&tokenSchema(), call.getCancellable(), BoundedCall::finished, &call,
                                    settingsFileAttribute, path.toRawUTF8(), loginAttribute, marker.toRawUTF8(), nullptr);

            auto* result = call.wait();

            if (result == nullptr)
                return std::nullopt;

            GError* error = nullptr;
            auto* secret = secret_password_lookup_finish (result, &error);

            if (! succeeded (error) || secret == nullptr)
                return std::nullopt;

            // Any program of the user may have stored anything under these attributes.
            const auto length = std::strlen (secret);
            const auto token = static_cast<juce::int64> (length) <= InputLimits::maximumStoredTokenBytes ? Utf8Text::fromBytes (secret, length) : std::nullopt;
            secret_password_free (secret);
            return token;
        }

        void forget (const juce::String&) const override { clearAll(); }

    private:
        /** Removes every item of this settings file; false when the store did not answer. */
        bool clearAll() const
        {
            if (pausedAfterTimeout())
                return false;

            BoundedCall call;
            secret_password_clear (&tokenSchema(), call.getCancellable(), BoundedCall::finished, &call,
                                   settingsFileAttribute, path.toRawUTF8(), nullptr);

            auto* result = call.wait();

            if (result == nullptr)
                return false;

            // False without an error: there was nothing to remove.
            GError* error = nullptr;
            secret_password_clear_finish (result, &error);
            return succeeded (error);
        }

        const juce::String path;
    };

    /** Whether a session bus is there to ask. Without one, GLib would try to start a bus of
        its own (through dbus-launch, on an X display): never for a plug-in. */
    bool hasSessionBus()
    {
        if (juce::SystemStats::getEnvironmentVariable ("DBUS_SESSION_BUS_ADDRESS", {}).isNotEmpty())
            return true;

        const auto runtimeFolder = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
        return runtimeFolder.isNotEmpty() && juce::File (runtimeFolder).getChildFile ("bus").exists();
    }
}

std::unique_ptr<TokenStore> TokenStore::forSettingsFile (const juce::File& settingsFile)
{
    if (! hasSessionBus())
        return nullptr;

    return std::make_unique<SecretServiceTokenStore> (settingsFile);
}

#elif JUCE_MAC

std::unique_ptr<TokenStore> TokenStore::forSettingsFile (const juce::File&)
{
    // The keychain is not used yet: the token stays in the owner-only settings file.
    return nullptr;
}

#endif
