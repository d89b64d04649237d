// Text hand-over between managed strings and native NUL-terminated UTF-8 buffers.
using System;
using System.Runtime.InteropServices;
using System.Text;

/// <summary>Copies texts between managed strings and native narrow-character (UTF-8) buffers.</summary>
public class WrapperFuntions
{
    /// <summary>Does nothing: every operation is static.</summary>
    public WrapperFuntions()
    {
    }

    /// <summary>
    /// Writes <paramref name="_managedStr"/> as UTF-8 followed by one NUL into the native buffer
    /// <paramref name="_unmanagedStr"/>, which the caller makes large enough: every byte of the text
    /// (a Japanese character takes three) plus one.
    /// </summary>
    /// <exception cref="ArgumentNullException">The buffer or the text is null.</exception>
    public static unsafe void WrapperStringCopy(IntPtr _unmanagedStr, string _managedStr)
    {
        if (_unmanagedStr == IntPtr.Zero)
            throw new ArgumentNullException(nameof(_unmanagedStr));
        ArgumentNullException.ThrowIfNull(_managedStr);
        int length = Encoding.UTF8.GetByteCount(_managedStr);
        var target = new Span<byte>((void*)_unmanagedStr, length + 1);
        Encoding.UTF8.GetBytes(_managedStr, target);
        target[length] = 0;
    }

    /// <summary>
    /// Reads the NUL-terminated UTF-8 text at <paramref name="_unmanagedStr"/> into a new string stored in
    /// <paramref name="_managedStr"/>; a null pointer stores null.
    /// </summary>
    public static void WrapperStringCopy(ref string? _managedStr, IntPtr _unmanagedStr)
    {
        _managedStr = Marshal.PtrToStringUTF8(_unmanagedStr);
    }
}
