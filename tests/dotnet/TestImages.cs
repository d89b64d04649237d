// Encoded images for the tests, made in memory: a plain 24-bit BMP is what every OpenCV build decodes.
using System;

namespace Qorvax.Core.Tests
{
    internal static class TestImages
    {
        /// <summary>A width x height BMP of one colour; its decoded pixel bytes sum to w*h*(b+g+r).</summary>
        internal static byte[] SolidBmp(int width, int height, byte b, byte g, byte r)
        {
            int rowSize = (width * 3 + 3) & ~3;
            int pixelBytes = rowSize * height;
            var file = new byte[54 + pixelBytes];
            file[0] = (byte)'B';
            file[1] = (byte)'M';
            BitConverter.TryWriteBytes(file.AsSpan(2), file.Length);
            BitConverter.TryWriteBytes(file.AsSpan(10), 54);
            BitConverter.TryWriteBytes(file.AsSpan(14), 40);
            BitConverter.TryWriteBytes(file.AsSpan(18), width);
            BitConverter.TryWriteBytes(file.AsSpan(22), height);
            BitConverter.TryWriteBytes(file.AsSpan(26), (short)1);
            BitConverter.TryWriteBytes(file.AsSpan(28), (short)24);
            BitConverter.TryWriteBytes(file.AsSpan(34), pixelBytes);
            for (int y = 0; y < height; y++)
            {
                for (int x = 0; x < width; x++)
                {
                    int at = 54 + y * rowSize + x * 3;
                    file[at] = b;
                    file[at + 1] = g;
                    file[at + 2] = r;
                }
            }
            return file;
        }

        internal static byte[] NotAnImage => System.Text.Encoding.ASCII.GetBytes("plain text, not an image\n");
    }
}
