/*
 * Puts together the service's HTML pages as strings, each wrapped in the same head and style. Text
 * that comes from outside is escaped where it is inserted, because the wrapper takes the body as
 * finished HTML. The page for a failed confirmation is the form again, with the message added to
 * it.
 */
#include "service/HtmlPages.h"

namespace refservice
{
    namespace
    {
        // Escapes the title but not the body, so a caller must escape whatever it puts into the
        // body.
        std::string page (const std::string& title, const std::string& body)
        {
            return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                   "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                   "<title>"
                   + HtmlPages::escape (title)
                   + "</title><style>body{font-family:sans-serif;max-width:32em;margin:3em auto;padding:0 1em}"
                     "input,select,button{font-size:1.2em;margin:.3em 0}.error{color:#b00}.ok{color:#070}</style>"
                     "</head><body>\n"
                   + body + "\n</body></html>\n";
        }
    }

    // The code is filled in again, so a user who opens the page with a code, or failed once, need
    // not retype it. The form posts the chosen user's email, not the name shown beside it.
    std::string HtmlPages::confirmForm (const std::string& code, const std::vector<ReferenceService::User>& users)
    {
        std::string options;

        for (const auto& user : users)
            options += "<option value=\"" + escape (user.email) + "\">" + escape (user.name + " <" + user.email + ">")
                       + "</option>";

        return page ("Confirm a Volsnap login",
                     "<h1>Confirm a Volsnap login</h1>"
                     "<p>Enter the code the plug-in shows and choose who logs in.</p>"
                     "<form method=\"post\" action=\"/confirm\">"
                     "<label>Code<br><input name=\"code\" autocomplete=\"off\" required value=\""
                         + escape (code)
                         + "\"></label><br>"
                           "<label>User<br><select name=\"user\">"
                         + options
                         + "</select></label><br>"
                           "<button type=\"submit\">Log in</button></form>");
    }

    std::string HtmlPages::confirmResult (bool confirmed,
                                          const std::string& message,
                                          const std::string& code,
                                          const std::vector<ReferenceService::User>& users)
    {
        if (confirmed)
            return page ("Login confirmed",
                         "<h1>Login confirmed</h1><p class=\"ok\">" + escape (message)
                             + "</p><p>You can close this page; the plug-in logs in within a few seconds.</p>");

        auto form = confirmForm (code, users);
        const auto heading = std::string ("<h1>Confirm a Volsnap login</h1>");
        // The heading must be the same text as in the form: if it were not found, replace would
        // throw. The first match is the real heading, since escaped user text cannot contain a
        // tag.
        form.replace (form.find (heading), heading.size(), heading + "<p class=\"error\">" + escape (message) + "</p>");
        return form;
    }

    std::string HtmlPages::pluginDownload()
    {
        return page ("Volsnap plug-in",
                     "<h1>Volsnap plug-in</h1>"
                     "<p>Volsnap is a VST3 effect that shows the pictures of your tracks inside your DAW.</p>"
                     "<p>This is the reference service: build the plug-in from its source with "
                     "<code>scripts/run</code>, which installs <code>~/.vst3/Volsnap.vst3</code>.</p>");
    }

    // Imitates the error page of a proxy in front of the service; a status of 502 gives the title
    // "502 Error".
    std::string HtmlPages::proxyError (int status)
    {
        const auto number = std::to_string (status);
        return page (number + " Error", "<h1>" + number + " Error</h1><p>The upstream server did not answer.</p><hr><p>nginx</p>");
    }

    // Works through the input once, character by character, so the ampersands it adds are not
    // escaped again: a<b&c becomes a&lt;b&amp;c. Quotes are replaced too, because the result is
    // also used inside attribute values.
    std::string HtmlPages::escape (const std::string& text)
    {
        std::string escaped;

        for (const char c : text)
        {
            switch (c)
            {
                case '&': escaped += "&amp;"; break;
                case '<': escaped += "&lt;"; break;
                case '>': escaped += "&gt;"; break;
                case '"': escaped += "&quot;"; break;
                case '\'': escaped += "&#39;"; break;
                default: escaped += c;
            }
        }

        return escaped;
    }
}
