// Text hand-over between managed strings and native UTF-8 buffers.
using System;
using System.Runtime.InteropServices;
using System.Text;
using Xunit;

namespace Qorvax.Core.Tests
{
    public class WrapperFuntionsTests
    {
        private const byte Guard = 0xAA;

        [Theory]
        [InlineData("")]
        [InlineData("plate.jpg")]
        [InlineData("東京都品川区大井町駅")] // 10 characters, 30 bytes in UTF-8
        public void ManagedTextIsWrittenAsItsUtf8BytesAndOneNul(string text)
        {
            byte[] utf8 = Encoding.UTF8.GetBytes(text);
            IntPtr buffer = Marshal.AllocHGlobal(utf8.Length + 8);
            try
            {
                for (int i = 0; i < utf8.Length + 8; i++)
                    Marshal.WriteByte(buffer, i, Guard);
                WrapperFuntions.WrapperStringCopy(buffer, text);

                var written = new byte[utf8.Length + 2];
                Marshal.Copy(buffer, written, 0, written.Length);
                Assert.Equal(utf8, written[..utf8.Length]);
                Assert.Equal(0, written[utf8.Length]);
                Assert.Equal(Guard, written[utf8.Length + 1]);

                string back = "stale";
                WrapperFuntions.WrapperStringCopy(ref back, buffer);
                Assert.Equal(text, back);
            }
            finally
            {
                Marshal.FreeHGlobal(buffer);
            }
        }

        [Fact]
        public void NullPointerReadsAsNullAndNullArgumentsAreRefused()
        {
            string text = "stale";
            WrapperFuntions.WrapperStringCopy(ref text, IntPtr.Zero);
            Assert.Null(text);

            IntPtr buffer = Marshal.AllocHGlobal(4);
            try
            {
                Assert.Throws<ArgumentNullException>(() => WrapperFuntions.WrapperStringCopy(buffer, null));
            }
            finally
            {
                Marshal.FreeHGlobal(buffer);
            }
            Assert.Throws<ArgumentNullException>(() => WrapperFuntions.WrapperStringCopy(IntPtr.Zero, "x"));
        }
    }
}
