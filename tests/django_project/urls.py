from django.contrib import admin
from django.urls import include, path

from django_project.settings import with_rest_framework

urlpatterns = [path("admin/", admin.site.urls)]
if with_rest_framework:
    from django_project.taxpayers.api import router

    urlpatterns.append(path("api/", include(router.urls)))
