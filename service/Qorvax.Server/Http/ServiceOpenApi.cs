// What the OpenAPI document (/openapi/v1.json) says of the recognition endpoints, whose handlers read their
// query options and body themselves: the options as query parameters, the image as a raw or multipart body,
// and the answers each may give.
using System.Collections.Generic;
using System.Threading.Tasks;
using Microsoft.AspNetCore.Builder;
using Microsoft.OpenApi;

namespace Qorvax.Server.Http
{
    internal static class ServiceOpenApi
    {
        private static readonly Dictionary<string, string> OptionDescriptions = new()
        {
            ["night"] = "The picture was taken at night (true/false; empty: true).",
            ["alpr"] = "The picture comes from an ALPR camera.",
            ["attr"] = "Detect car attributes.",
            ["plate-color"] = "Detect the plate colour.",
            ["verify-bad-plate"] = "Check for bad plates.",
            ["down-prov"] = "Comma-separated region ids whose confidence is lowered; empty for none.",
        };

        public static void Describe<TBuilder>(TBuilder endpoint, IReadOnlyList<string> options)
            where TBuilder : IEndpointConventionBuilder
        {
            endpoint.AddOpenApiOperationTransformer((operation, _, _) =>
            {
                operation.Parameters ??= new List<IOpenApiParameter>();
                foreach (string option in options)
                {
                    operation.Parameters.Add(new OpenApiParameter
                    {
                        Name = option,
                        In = ParameterLocation.Query,
                        Description = OptionDescriptions[option],
                        Schema = new OpenApiSchema
                        {
                            Type = option == "down-prov" ? JsonSchemaType.String : JsonSchemaType.Boolean,
                        },
                    });
                }
                var binary = new OpenApiSchema { Type = JsonSchemaType.String, Format = "binary" };
                operation.RequestBody = new OpenApiRequestBody
                {
                    Required = true,
                    Description = "The encoded image (JPEG, PNG, ...), as the raw body or as the one file of a " +
                                  "multipart form.",
                    Content = new Dictionary<string, OpenApiMediaType>
                    {
                        ["application/octet-stream"] = new OpenApiMediaType { Schema = binary },
                        ["image/jpeg"] = new OpenApiMediaType { Schema = binary },
                        ["image/png"] = new OpenApiMediaType { Schema = binary },
                        ["multipart/form-data"] = new OpenApiMediaType
                        {
                            Schema = new OpenApiSchema
                            {
                                Type = JsonSchemaType.Object,
                                Properties = new Dictionary<string, IOpenApiSchema> { ["image"] = binary },
                            },
                        },
                    },
                };
                operation.Responses ??= new OpenApiResponses();
                operation.Responses["200"] = Json("The qorvax tool's JSON object for the image.");
                operation.Responses["400"] = Json("Not an image, an empty body, or a bad option.");
                operation.Responses["401"] = Json("An API key is configured and the request lacks it.");
                operation.Responses["413"] = Json("The body is larger than the service allows.");
                operation.Responses["500"] = Json("The engine faulted on this image; the service goes on.");
                operation.Responses["503"] = Json("Every slot and queue place is taken, or the engine is not ready; see Retry-After.");
                operation.Responses["504"] = Json("The request was not answered within the service's time limit.");
                return Task.CompletedTask;
            });
        }

        private static OpenApiResponse Json(string description) => new OpenApiResponse
        {
            Description = description,
            Content = new Dictionary<string, OpenApiMediaType>
            {
                ["application/json"] = new OpenApiMediaType { Schema = new OpenApiSchema { Type = JsonSchemaType.Object } },
            },
        };
    }
}
