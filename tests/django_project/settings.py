"""Settings of the tests' Django project.  The database is SQLite in memory;
test_django.py adds the alias "postgresql" when it has started a server, and
routes every query to the database of the running test (routing.py).  The app
of holdings, whose key is a CompositePrimaryKey, is installed where Django has
that class (5.2 and later); Django REST framework, and the project's API of
taxpayers, where it is installed.  A request's Accept-Language chooses its
language."""

import importlib.util

import django

with_rest_framework = importlib.util.find_spec("rest_framework") is not None

SECRET_KEY = "for the tests only"
DEBUG = False
ALLOWED_HOSTS = ["testserver"]
INSTALLED_APPS = [
    "django.contrib.admin",
    "django.contrib.auth",
    "django.contrib.contenttypes",
    "django.contrib.sessions",
    "django.contrib.messages",
    *(["rest_framework"] if with_rest_framework else []),
    "tallador.django_app",
    "django_project.taxpayers",
    "django_project.ledgers",
    *(["django_project.holdings"] if django.VERSION >= (5, 2) else []),
]
MIDDLEWARE = [
    "django.contrib.sessions.middleware.SessionMiddleware",
    "django.middleware.locale.LocaleMiddleware",
    "django.middleware.common.CommonMiddleware",
    "django.middleware.csrf.CsrfViewMiddleware",
    "django.contrib.auth.middleware.AuthenticationMiddleware",
    "django.contrib.messages.middleware.MessageMiddleware",
]
ROOT_URLCONF = "django_project.urls"
TEMPLATES = [
    {
        "BACKEND": "django.template.backends.django.DjangoTemplates",
        "APP_DIRS": True,
        "OPTIONS": {
            "context_processors": [
                "django.template.context_processors.request",
                "django.contrib.auth.context_processors.auth",
                "django.contrib.messages.context_processors.messages",
            ]
        },
    }
]
DATABASES = {"default": {"ENGINE": "django.db.backends.sqlite3", "NAME": ":memory:"}}
DATABASE_ROUTERS = ["django_project.routing.TestsDatabase"]
DEFAULT_AUTO_FIELD = "django.db.models.BigAutoField"
PASSWORD_HASHERS = ["django.contrib.auth.hashers.MD5PasswordHasher"]  # fast, for test users
USE_TZ = True
STATIC_URL = "/static/"
