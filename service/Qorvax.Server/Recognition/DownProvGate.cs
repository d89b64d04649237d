// The library keeps one down-confidence list for the whole process, read by every recognition that starts:
// requests with different lists must not overlap. Recognitions with the list in force run side by side; one
// with another list waits until none runs, sets its list and goes, and while it waits no recognition with the
// old list starts, so that a switch is never starved.
using System;
using System.Collections.Generic;
using System.Threading;

namespace Qorvax.Server.Recognition
{
    internal sealed class DownProvGate
    {
        private readonly object _lock = new object();
        private readonly Action<IReadOnlyList<int>> _apply;
        private string _current;
        private int _running;
        private int _waitingToSwitch;

        /// <param name="apply">Sets the library's list; called with no recognition running.</param>
        /// <param name="initial">The list the library holds now.</param>
        public DownProvGate(Action<IReadOnlyList<int>> apply, IReadOnlyList<int> initial)
        {
            _apply = apply;
            _current = Key(initial);
        }

        private static string Key(IReadOnlyList<int> ids) => string.Join(",", ids);

        /// <summary>Blocks until a recognition with <paramref name="ids"/> may run; pair with <see cref="Exit"/>.</summary>
        public void Enter(IReadOnlyList<int> ids)
        {
            string key = Key(ids);
            lock (_lock)
            {
                bool waitingCounted = false;
                try
                {
                    while (true)
                    {
                        if (_running == 0)
                        {
                            if (key != _current)
                            {
                                _apply(ids);
                                _current = key;
                            }
                            break;
                        }
                        if (key == _current && _waitingToSwitch == 0)
                            break;
                        if (key != _current && !waitingCounted)
                        {
                            _waitingToSwitch++;
                            waitingCounted = true;
                        }
                        Monitor.Wait(_lock);
                    }
                }
                finally
                {
                    // Also when the list could not be set: the recognitions waiting behind this one go on.
                    if (waitingCounted)
                    {
                        _waitingToSwitch--;
                        Monitor.PulseAll(_lock);
                    }
                }
                _running++;
            }
        }

        public void Exit()
        {
            lock (_lock)
            {
                _running--;
                if (_running == 0)
                    Monitor.PulseAll(_lock);
            }
        }
    }
}
