"""The one exception class of the module."""


class Error(Exception):
    """A file could not be read, converted or written.

    ``file`` is the file the call was about, ``message`` the reason as the command line
    tool words it.
    """

    def __init__(self, file, message):
        super().__init__(f"{file}: {message}")
        self.file = file
        self.message = message

    def __reduce__(self):
        # Keeps both fields when the error travels between processes (Dask, multiprocessing).
        return (type(self), (self.file, self.message))
