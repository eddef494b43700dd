"""Every query goes to the database that the running test chose, so that the
same tests, forms and admin pages run on SQLite and on PostgreSQL."""


class TestsDatabase:
    """The router: ``TestsDatabase.alias`` is the database of every query."""

    alias = "default"

    def db_for_read(self, model, **hints):
        return TestsDatabase.alias

    def db_for_write(self, model, **hints):
        return TestsDatabase.alias
