#pragma once

#include <string>

/** Documents wide rather than deep, of items of distinct names: the shapes whose reading
    costs the square of their width wherever each item is looked up again among the others. */
namespace WideDocuments
{
    /** " a0="0" a1="0" ...": count XML attributes. */
    inline std::string attributes (int count)
    {
        std::string text;

        for (int i = 0; i < count; ++i)
            text += " a" + std::to_string (i) + "=\"0\"";

        return text;
    }

    /** "<c i="0"/><c i="1"/>...": count empty XML elements. */
    inline std::string elements (int count)
    {
        std::string text;

        for (int i = 0; i < count; ++i)
            text += "<c i=\"" + std::to_string (i) + "\"/>";

        return text;
    }

    /** "{"m0":0,"m1":0,...}": a JSON object of count members. */
    inline std::string object (int count)
    {
        std::string text = "{";

        for (int i = 0; i < count; ++i)
            text += (i == 0 ? "\"m" : ",\"m") + std::to_string (i) + "\":0";

        return text + "}";
    }

    /** "[0,0,...]": a JSON array of count elements. */
    inline std::string array (int count)
    {
        std::string text = "[";

        for (int i = 0; i < count; ++i)
            text += i == 0 ? "0" : ",0";

        return text + "]";
    }
}
