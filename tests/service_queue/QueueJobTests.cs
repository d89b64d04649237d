// A jobs-stream entry read as a job: which fields are the job's and which are options, the image's name in
// the result, and the entries that cannot be run.
#nullable enable
using System.Linq;
using StackExchange.Redis;
using Xunit;

namespace Qorvax.Server.Queue.Tests
{
    public sealed class QueueJobTests
    {
        private static QueueJob Job(params (string Name, string Value)[] fields) =>
            QueueJob.FromEntry(new StreamEntry("1-0", fields.Select(f => new NameValueEntry(f.Name, f.Value)).ToArray()));

        [Fact]
        public void TheFieldsBesideTheJobsOwnAreItsOptions()
        {
            QueueJob job = Job(("id", "j"), ("image", "bytes"), ("night", "true"), ("downProv", "1,2"));
            Assert.Null(job.Problem);
            Assert.Equal("j", job.Id);
            Assert.Equal("bytes"u8.ToArray(), job.Image);
            Assert.Equal(new[] { "downProv", "night" }, job.Options.Keys.OrderBy(k => k));
        }

        [Theory]
        [InlineData("j", "shown.jpg", "p/a.jpg", "shown.jpg")]
        [InlineData("j", null, "p/a.jpg", "p/a.jpg")]
        [InlineData("j", null, null, "j")]
        public void TheResultNamesTheImageByNameElsePathElseId(string id, string? name, string? path, string expected)
        {
            var fields = new[] { ("id", id), ("name", name), ("path", path) }.Where(f => f.Item2 != null)
                .Select(f => (f.Item1, f.Item2!)).Append(("image", "x")).ToArray();
            Assert.Equal(expected, Job(fields).ImageName);
        }

        public static TheoryData<(string, string)[], string> Unrunnable => new()
        {
            { new[] { ("image", "x") }, "no id" },
            { new[] { ("id", ""), ("image", "x") }, "no id" },
            { new[] { ("id", "j") }, "either" },
            { new[] { ("id", "j"), ("image", "x"), ("path", "a.jpg") }, "either" },
            { new[] { ("id", "j"), ("image", "x"), ("id", "k") }, "repeats the field \"id\"" },
            { new[] { ("id", "j"), ("image", "x"), ("night", "1"), ("night", "0") }, "repeats the field \"night\"" },
        };

        [Theory]
        [MemberData(nameof(Unrunnable))]
        public void EntriesThatCannotRunSayWhy((string, string)[] fields, string problem)
        {
            Assert.Contains(problem, Job(fields).Problem);
        }
    }
}
